#include "files/hold.h"

#include "card/card.h"
#include "files/file_commands.h"
#include "files/sample_file.h"
#include "platform/dosfs.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

int16_t holdModified = 0;

namespace {

const char kHoldName[] = "tkl_hold.tmp";

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

// The hold file lives in the start directory; the user's current drive and
// directory (which a chooser may have changed) come back afterwards.
struct Place {
  int drive;
  char dir[100];
};

void GoToStart(Place* was) {
  was->drive = getdisk();
  if (_dos_getcwd(was->dir, sizeof was->dir) != 0) was->dir[0] = '\0';
  setdisk(ws.startDrive);
  _dos_chdir(ws.startDir);
}

void GoBack(const Place* was) {
  setdisk(was->drive);
  if (was->dir[0]) _dos_chdir(was->dir);
}

}  // namespace

int Hold() {
  if (ws.sampleLength <= 0) return 1;
  Place was;
  GoToStart(&was);
  MouseSetShape(0, 0, &BusyCursor);
  // A failed write keeps the previous snapshot and holdExists as they were.
  // No run recalls another's hold (holdExists starts at 0), so the snapshot
  // is not synced to the disk.
  const int done = SafeWrite(kHoldName, RAW_FILE, 0, ws.sampleLength, 0, HOLD_CHUNK_BYTES, 0, 0) == WRITE_DONE;
  if (done) {
    ws.holdExists = 1;
    holdModified = ws.modified;
  }
  MouseSetShape(0, 0, &ArrowCursor);
  GoBack(&was);
  return done;
}

int AutoHold() {
  if (!ws.autohold || Hold()) return 1;
  Error(" Hold failed: nothing changed ");
  return 0;
}

void Recall() {
  if (!ws.holdExists) {
    Error("Nothing in holdbuffer!");
    return;
  }
  Place was;
  GoToStart(&was);
  int h;
  if (_dos_open(kHoldName, O_RDONLY_DOS, &h) != 0) {
    Error("File error (not found?)");
    GoBack(&was);
    return;
  }
  long n = 0;
  _dos_filelength(h, &n);
  if (n <= 0) {
    _dos_close(h);
    GoBack(&was);
    return;
  }
  // Replaced from outside by something the card cannot hold.
  if ((unsigned long)n > ws.cardMemory) {
    Error("  Not enough memory  ");
    _dos_close(h);
    GoBack(&was);
    return;
  }
  MouseSetShape(0, 0, &BusyCursor);
  uint8_t* buffer = (uint8_t*)farmalloc(HOLD_CHUNK_BYTES);
  if (!buffer) {
    Error("  Not enough memory  ");
    MouseSetShape(0, 0, &ArrowCursor);
    _dos_close(h);
    GoBack(&was);
    return;
  }
  ws.transferBuffer = buffer;
  SampleWillChange();
  const int32_t got = ReadIntoCard(h, (int32_t)n, 0, 0, buffer, HOLD_CHUNK_BYTES);
  if (got < 0) {
    Error(CARD_TRANSFER_ERROR);
    farfree(buffer);
    ws.transferBuffer = nullptr;
    MouseSetShape(0, 0, &ArrowCursor);
    _dos_close(h);
    GoBack(&was);
    return;
  }
  TakeWholeSample(got);
  // The snapshot's own state: an edited sample held and recalled is still unsaved.
  ws.modified = holdModified;
  ShowViewReadouts();
  ShowLengthReadout();
  farfree(buffer);
  ws.transferBuffer = nullptr;
  MouseSetShape(0, 0, &ArrowCursor);
  _dos_close(h);
  GoBack(&was);
}
