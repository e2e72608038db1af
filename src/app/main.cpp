// The program's entry point: the text-mode start-up checks, graphics, the
// main screen, the main loop and shutdown.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/app.h"
#include "app/settings.h"
#include "expr/evaluator.h"
#include "files/rescue.h"
#include "files/undo_journal.h"
#include "playrec/sampling.h"
#include "app/screen.h"
#include "card/card.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/graphics.h"
#include "platform/machine/layers.h"
#include "platform/machine/machine.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/workspace.h"
// The one place the editor reaches into the machine's own headers (the
// keyboard device, the close-request hook and the machine's clock): closing
// the host window must go through the editor's own Quit, so the handler
// types the File menu's keys into the BIOS buffer as a user would.
#include "platform/keyboard/keyboard_device.h"

static void Fatal(const char* text) {
  cprintf("%s", text);
  exit(255);
}

void RunStartupChecks() {
  textmode(3);
  textbackground(1);
  textcolor(14);
  gotoxy(1, 1);
  insline();
  insline();
  insline();
  gotoxy(16, 1);
  cprintf("TONEKILN V2.0");
  textcolor(7);
  gotoxy(1, 5);
  textbackground(0);

  if (CardParseEnvironment(ws.cardConfig)) {
    cprintf("\376 The dos envirorment variable ULTRASND found and contains:\n\r");
    cprintf("  Baseport:         %x\n\r  Dram dma channel: %d\n\r  Adc dma channel:  %d\n\r"
            "  Gf1 Irq:          %d\n\r  Midi irq:         %d\n\r",
            (unsigned)ws.cardConfig.basePort, ws.cardConfig.dramDmaChannel,
            ws.cardConfig.adcDmaChannel, ws.cardConfig.gf1Irq, ws.cardConfig.midiIrq);
  } else {
    Fatal("\n\n\r\376 The dos envirorment variable ULTRASND NOT found!!\n\r");
  }

  // The test is on these 10 000 bytes, whatever the message says.
  if (coreleft() >= 10000) cprintf("\376 Enough DOS memory found.\n\r");
  else Fatal("\376 Tonekiln needs at least 280KB DOS memory to start!.\n\r");

  if (CardProbe((unsigned)ws.cardConfig.basePort) == 5) Fatal("\376 FATAL: No GUS card found!\n\r");
  cprintf("\376 Gravis Ultrasound Card found.\n\r");

  if (CardOpen(ws.cardConfig, 14) == 5) Fatal("\376 FATAL: No GUS card found!\n\r");
  CardOpen(ws.cardConfig, 14);
  // A channel or line the card cannot be set to would otherwise start the
  // editor and hang (or load nothing) at the first transfer.
  if (const CardPathFault fault = CardCheckTransfer(); fault != CARD_PATH_OK) {
    char text[80];
    if (fault == CARD_PATH_GF1_IRQ)
      snprintf(text, sizeof text, "\376 FATAL: Gf1 Irq %d does not work with the card!\n\r", ws.cardConfig.gf1Irq);
    else
      snprintf(text, sizeof text, "\376 FATAL: %s dma channel %d does not work with the card!\n\r",
               fault == CARD_PATH_ADC_DMA ? "Adc" : "Dram",
               fault == CARD_PATH_ADC_DMA ? ws.cardConfig.adcDmaChannel : ws.cardConfig.dramDmaChannel);
    CardClose();
    Fatal(text);
  }
  // Card-to-card copies report each 2048-byte chunk on the status line.
  CardProgressHook = ShowProgress;

  if (MouseReset()) cprintf("\376 Microsoft mouse found.\n\r");
  else Fatal("\376 Mouse NOT found!.\n\r");
  // A driver with the wheel extension reports the wheel from now on; an older
  // one leaves the wheel silent.
  MouseWheelStart();

  ws.cardMemory = (uint32_t)CardMemorySizeKb() * 1024u;
  cprintf("\376 %ld kbytes of memory found.\n\r", (long)(ws.cardMemory / 1024));

  int found = LoadSettings();
  if (found) cprintf("\376 Settings found and loaded.\n\n\r");
  else cprintf("\376 No settings found, using default.\n\n\r");
  textcolor(7);

  SetRecordLength((long double)(ws.cardMemory / 2));

  int code = registerfarbgidriver(EGAVGA_driver_far);
  if (code < 0) {
    cprintf("\376 Graphics error: %s. \n\r", grapherrormsg(code));
    exit(255);
  }
  SetTextCursorShape(0x20, 0);
}

// Closing the host window: File, then Quit, so the unsaved-data question
// comes up as it would from the menu. The dispatch's key poll drops keys
// typed ahead, so "q" follows only once "f" has been taken from the buffer;
// until then it waits on the machine's clock.
static void PushKey(char c) {
  uint8_t scan, ch;
  if (machine::KeyForChar(c, &scan, &ch)) machine::KeyboardPush(scan, ch);
}

static void PushQuitKey() {
  if (machine::KeyboardRoom() < 15) {
    machine::At(machine::NowUs() + 20000, PushQuitKey);
    return;
  }
  PushKey('q');
}

void OnCloseRequest() {
  PushKey('f');
  machine::At(machine::NowUs() + 20000, PushQuitKey);
}

// The hold file's DOS path: "tkl_hold.tmp" in the start directory.
static void HoldPath(char* path, unsigned size) {
  const size_t n = strlen(ws.startDir);
  const char* sep = (n > 0 && ws.startDir[n - 1] == '\\') ? "" : "\\";
  snprintf(path, size, "%s%stkl_hold.tmp", ws.startDir, sep);
}

// A second close soon after the first ends the program once the command
// under way has finished (the host waits for the next keyboard poll):
// unsaved data go to a rescue file first; the hold file stays, and where it
// is is said with the rescue file's name. The status says which (see README).
static void OnForcedEnd() {
  int status = 0;
  char where[160] = "";
  if (ws.modified && ws.sampleLength > 0) status = WriteRescueFile(where, sizeof where) ? 4 : 5;
  const bool held = ws.holdExists != 0;
  Shutdown(true);
  if (status == 4) cprintf("\376 Unsaved sample written to %s\n\r", where);
  else if (status == 5) cprintf("\376 Unsaved sample could not be written!\n\r");
  if (held) {
    char hold[128];
    HoldPath(hold, sizeof hold);
    cprintf("\376 Hold snapshot kept in %s\n\r", hold);
  }
  exit(status);
}

void Shutdown(bool keepHold) {
  CardClose();
  if (ControlWindow) CloseWindow(ControlWindow);
  if (MainWindow) CloseWindow(MainWindow);
  ControlWindow = MainWindow = nullptr;
  farfree(ws.fileName);
  ws.fileName = nullptr;
  closegraph();
  setdisk(ws.startDrive);
  _dos_chdir(ws.startDir);
  UndoClose();
  if (ws.holdExists && !keepHold) {
    char path[128];
    HoldPath(path, sizeof path);
    _dos_delete(path);
  }
  textmode(3);
}

void OnWaveEnd(int) {
  unsigned saved = SaveAndDisable();
  CardSetVoiceEndCallback(ws.prevWaveEndCallback);
  ws.playEnded = 1;
  RestoreInterrupts(saved);
}

int EditorMain(int argc, char** argv) {
  ws.startDrive = (int16_t)getdisk();
  if (_dos_getcwd(ws.startDir, sizeof ws.startDir) != 0) ws.startDir[0] = '\0';

  RunStartupChecks();

  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) {
    cprintf("\376 FATAL: Couldn't open vgascreen!\n\r");
    exit(255);
  }
  SetUiPalette();
  InstallFloatErrorHandler();

  if (ws.smppath[0] != '\0') {
    if (ws.smppath[1] == ':') setdisk(tolower((unsigned char)ws.smppath[0]) - 'a');
    _dos_chdir(ws.smppath);
  }

  machine::SetCloseRequestHandler(OnCloseRequest);
  machine::SetForcedEndHandler(OnForcedEnd);
  BuildMainScreen(argc, argv);
  UndoOpen();
  MainLoop();
  machine::SetForcedEndHandler(nullptr);
  Shutdown();
  machine::SetCloseRequestHandler(nullptr);
  return 0;
}
