// Building the main screen: the two permanent windows, the frames, the logo,
// the labels and readouts, the cursors, and the start's empty sample.
#include <cstring>
#include "app/app.h"
#include "expr/evaluator.h"
#include "files/file_commands.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

// Puts up the whole main screen once at the start. The static tables are linked first, because the
// windows opened next walk them; frames, captions and readouts are then drawn over those windows.
// Workspace defaults and an empty sample follow, and last the command line either loads a file
// over that sample or takes the card's memory as it stands.
void DrawLogo(int x, int y) { putimage(x, y, LogoImage(), COPY_PUT); }

// ---- the screen ----------------------------------------------------------------

const unsigned char MainPaletteChanges[4][4] = {
    {7, 0, 49, 0}, {8, 57, 52, 0}, {9, 63, 33, 0}, {10, 63, 0, 0}};

void BuildMainScreen(int argc, char** argv) {
  LinkScreenTables();
  MainWindow = OpenWindow(0, 14, 639, 290, 0, " ", MainControls, nullptr, &MainMenuBar);
  ControlWindow = OpenWindow(0, 307, 639, 174, 0, "Control", ControlPanel, ControlLabels, nullptr);
  MainMenus[MENU_EXPRESSIONS].entryWidth = 88;

  MouseHide();
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  DrawLogo(245, 425);
  palettetype palette;
  getpalette(&palette);
  for (const auto& c : MainPaletteChanges) setrgbpalette(palette.colors[c[0]], c[1], c[2], c[3]);

  Draw3dFrame(0, 239, 422, 537, 447);
  Draw3dFrame(1, 10, 420, 171, 460);
  Draw3dFrame(1, 10, 25, 629, 284);
  Draw3dFrame(1, 10, 320, 468, 397);
  Draw3dFrame(0, 11, 321, 467, 396);
  setfillstyle(SOLID_FILL, UI_BLACK);
  bar(11, 421, 170, 459);

  setcolor(UI_BLACK);
  outtextxy(388 - textwidth("V2.0") / 2, 452, "V2.0");

  UpdatePanelReadout(CTL_VOLUME);
  UpdatePanelReadout(CTL_FREQUENCY);
  UpdatePanelReadout(CTL_BALANCE);

  if (!ws.fileName) ws.fileName = (char*)farmalloc(20);
  if (ws.fileName) strcpy(ws.fileName, "NONAME00");
  setcolor(UI_LABEL);
  outtextxy(10, 16, "Name: Noname00");
  outtextxy(160, 16, "Length:");
  outtextxy(319, 16, "Minview :");
  outtextxy(494, 16, "Maxview :");
  ShowViewReadouts();
  ShowLengthReadout();

  FillScopeTable();
  MouseSetRange(0, 0, 640, 394);
  MouseShow();

  ws.loopStartX = ws.loopEndX = 100;
  ws.bufferStart = ws.cardMemory;
  strcpy(ws.fileFilter, ws.format == 0 ? "WAV" : "SND");
  RegisterEvaluatorFunctions();
  if (ws.inputon != 0) {
    if (ws.iput == 1 || ws.iput == 2) CardLineInOn();
    if (ws.iput == 0 || ws.iput == 2) CardMicOn();
  }

  ws.modified = 0;
  BuildCursors();
  MouseSetShape(0, 0, &ArrowCursor);
  MouseShow();

  NewSample();

  if (argc > 1 && strcmp(argv[1], "rip") != 0) LoadStartFile(argv[1]);
  if (argc > 1 && strcmp(argv[1], "rip") == 0) {
    // Whatever another program left in the card's memory becomes the sample,
    // with the bytes our own start-up overwrote given back (the editor does
    // not use the card heap).
    CardRestorePowerOnBytes();
    ws.sampleLength = (int32_t)ws.cardMemory;
    ws.viewEnd = (int32_t)ws.cardMemory;
    MouseHide();
    ShowLengthReadout();
    MouseShow();
    RefreshView();
  }
}
