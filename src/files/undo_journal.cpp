#include "files/undo_journal.h"

#include <cstdio>
#include <cstring>

#include "app/screen.h"
#include "card/card.h"
#include "platform/dosfs.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/view.h"
#include "workspace/workspace.h"

namespace {

// The transfer buffers: 16 KiB each from conventional memory (a step's
// cost is mostly per chunk), 2 KiB when that much is not free.
enum : int32_t { CHUNK = 16384, SMALL_CHUNK = 2048 };
int32_t chunk = CHUNK;   // the size of the buffers taken last
// A stroke's ranges grow by at least their width each time, so a few dozen
// pieces cover any sample.
enum : int { MAX_PIECES = 64 };

const char kDiskFull[] = " Disk full: undo history dropped ";
const char kNoJournal[] = " No undo: no journal file ";

// What a step brings back besides the bytes.
struct StepState {
  int32_t sampleLength;
  int32_t viewStart, viewEnd, prevViewStart, prevViewEnd;
  int32_t blockStart, blockEnd;
  int32_t loopStart, loopEnd;
  int16_t blockMarked, loopOn, loopStartX, loopEndX;
  int16_t modified, converted;
  // The frequency controls.
  int32_t sampleRate, customRate;
  long double playRate, sliderValue;
  int16_t preset;
  char frequencyText[6];
  char fileName[20];
  char sampleDir[100];
};

// [pos, pos + oldLength) of the sample before became [pos, pos + newLength)
// after; what followed moved by the difference. Pieces apply in order.
struct Piece {
  int32_t pos, oldLength, newLength;
  int32_t reverse;   // reversed in place, nothing stored
};

// At the start of each step's space in the journal, followed by the old
// bytes of every piece and then the room for their new bytes.
struct StepHeader {
  StepState before, after;
  int32_t pieces;
  Piece piece[MAX_PIECES];
};
constexpr uint32_t H = sizeof(StepHeader);

struct StepSlot {
  uint32_t start;     // ring position of its space (a step kept after an undo
                      // also owns the space of the redo steps it dropped)
  uint32_t at;        // ring position of its header
  uint32_t bytes;     // its space
  uint8_t redoKept;   // the new bytes are in the journal
  uint8_t savedSince;
};

struct Journal {
  int handle = -1;
  long filePos = -1;           // where the handle stands; -1 after a failed transfer
  char path[128] = "";
  uint32_t cap = UNDO_DEFAULT_BYTES;
  int maxSteps = UNDO_MAX_STEPS;
  StepSlot* slots = nullptr;   // a ring of UNDO_MAX_STEPS
  int first = 0, count = 0, done = 0;
  uint64_t used = 0;           // the slots' space, contiguous from the oldest
};
Journal j;

// The step being taken.
struct OpenStep {
  int depth = 0;
  StepPlan plan = {STEP_NONE, 0, 0, 0};
  uint32_t at = 0;
  uint64_t oldBytes = 0;        // written after the header so far
  bool captured = false;
  bool failed = false;          // the drive refused a write
  bool noMemory = false;
  bool tooBig = false;
  uint32_t dramWrites = 0;
  int32_t strokeLo = 0, strokeHi = 0;
};
OpenStep open;
StepHeader header;   // the open step's, or the one being undone or redone

StepSlot& Slot(int i) { return j.slots[(j.first + i) % UNDO_MAX_STEPS]; }
uint32_t Ring(uint64_t pos) { return (uint32_t)(pos % j.cap); }
uint32_t EndOf(const StepSlot& s) { return Ring((uint64_t)s.start + s.bytes); }

// ---- the ring on the drive ------------------------------------------------------

// A transfer goes on where the last one ended without a seek of its own.
bool SeekTo(uint32_t pos) {
  if (j.filePos == (long)pos) return true;
  long where;
  if (_dos_seek(j.handle, (long)pos, DOS_SEEK_SET, &where) == 0 && where == (long)pos) {
    j.filePos = where;
    return true;
  }
  j.filePos = -1;
  return false;
}

// n bytes between memory and the ring from pos on. The ring wraps at cap: a
// transfer that reaches it goes on at 0.
bool RingTransfer(uint64_t pos, uint8_t* p, uint32_t n, bool write) {
  while (n > 0) {
    const uint32_t at = Ring(pos);
    const uint32_t k = n < j.cap - at ? n : j.cap - at;
    unsigned moved = 0;
    const unsigned e = !SeekTo(at) ? 1 : write ? _dos_write(j.handle, p, k, &moved) : _dos_read(j.handle, p, k, &moved);
    if (e != 0 || moved != k) {
      j.filePos = -1;
      return false;
    }
    j.filePos += (long)k;
    p += k;
    pos += k;
    n -= k;
  }
  return true;
}

bool WriteRing(uint64_t pos, const void* data, uint32_t n) {
  return RingTransfer(pos, const_cast<uint8_t*>(static_cast<const uint8_t*>(data)), n, true);
}

bool ReadRing(uint64_t pos, void* data, uint32_t n) { return RingTransfer(pos, static_cast<uint8_t*>(data), n, false); }

bool CardToRing(int32_t from, int32_t n, uint64_t pos, uint8_t* buffer) {
  for (int32_t done = 0; done < n;) {
    const int32_t k = n - done < chunk ? n - done : chunk;
    CardMemRead(buffer, 0, (CardAddress)(from + done), (int16_t)k);
    if (!WriteRing(pos + (uint32_t)done, buffer, (uint32_t)k)) return false;
    done += k;
  }
  return true;
}

bool RingToCard(uint64_t pos, int32_t to, int32_t n, uint8_t* buffer) {
  for (int32_t done = 0; done < n;) {
    const int32_t k = n - done < chunk ? n - done : chunk;
    if (!ReadRing(pos + (uint32_t)done, buffer, (uint32_t)k)) return false;
    CardMemWrite(buffer, 0, (CardAddress)(to + done), (int16_t)k);
    done += k;
  }
  return true;
}

// ---- card moves --------------------------------------------------------------------

// [from, from + count) to from + by, through the transfer buffer.
void MoveTail(int32_t from, int32_t count, int32_t by, uint8_t* buffer) {
  if (by != 0) CardMemMove((CardAddress)from, (CardAddress)(from + by), count, nullptr, nullptr, buffer, chunk);
}

void Reverse(int8_t* p, int32_t n) {
  for (int32_t a = 0, b = n - 1; a < b; ++a, --b) {
    const int8_t t = p[a];
    p[a] = p[b];
    p[b] = t;
  }
}

// [lo, hi) in reverse order: the two ends swap a chunk at a time.
void ReverseOnCard(int32_t lo, int32_t hi, uint8_t* a, uint8_t* b) {
  while (hi - lo >= 2) {
    int32_t h = (hi - lo) / 2;
    if (h > chunk) h = chunk;
    CardMemRead(a, 0, (CardAddress)lo, (int16_t)h);
    CardMemRead(b, 0, (CardAddress)(hi - h), (int16_t)h);
    Reverse((int8_t*)a, h);
    Reverse((int8_t*)b, h);
    CardMemWrite(b, 0, (CardAddress)lo, (int16_t)h);
    CardMemWrite(a, 0, (CardAddress)(hi - h), (int16_t)h);
    lo += h;
    hi -= h;
  }
}

// ---- the budget ---------------------------------------------------------------------

void DropOldest() {
  if (j.done > 0) {
    j.used -= Slot(0).bytes;
    j.first = (j.first + 1) % UNDO_MAX_STEPS;
    --j.count;
    --j.done;
    return;
  }
  // Only steps to redo are left: without the undo before them none can be redone.
  j.count = 0;
  j.used = 0;
}

void DropAll() {
  j.count = j.done = 0;
  j.used = 0;
}

// The open step's space so far.
uint64_t OpenBytes() { return (uint64_t)H + open.oldBytes; }

// Room for n more bytes of the open step, the oldest steps going first. Its
// own space is directly after the slots'; with no slot left, it starts the ring.
bool Room(uint64_t n) {
  while (j.used + OpenBytes() + n > j.cap) {
    if (j.count == 0) {
      open.tooBig = true;
      return false;
    }
    DropOldest();
  }
  return true;
}

// count buffers of one size into b; false (none taken) when not even the small ones are free.
bool TakeBuffers(uint8_t* b[], int count) {
  for (int32_t size : {(int32_t)CHUNK, (int32_t)SMALL_CHUNK}) {
    int got = 0;
    while (got < count && (b[got] = (uint8_t*)farmalloc((unsigned long)size)) != nullptr) ++got;
    if (got == count) {
      chunk = size;
      return true;
    }
    while (got > 0) farfree(b[--got]);
  }
  return false;
}

// The old bytes [pos, pos + n) as the open step's next piece.
void KeepOld(int32_t pos, int32_t n, int reverse) {
  if (open.failed || open.noMemory || open.tooBig) return;
  if (header.pieces == MAX_PIECES) {
    open.tooBig = true;
    return;
  }
  Piece& last = header.piece[header.pieces > 0 ? header.pieces - 1 : 0];
  const bool extends = open.plan.kind == STEP_STROKE && header.pieces > 0 &&
                       last.pos + last.oldLength == pos;
  if (n > 0 && !reverse) {
    if (!Room((uint64_t)n)) return;
    uint8_t* buffer;
    if (!TakeBuffers(&buffer, 1)) {
      open.noMemory = true;
      return;
    }
    const bool ok = CardToRing(pos, n, (uint64_t)open.at + H + open.oldBytes, buffer);
    farfree(buffer);
    if (!ok) {
      open.failed = true;
      return;
    }
    open.oldBytes += (uint64_t)n;
  }
  if (extends) {
    last.oldLength += n;
    last.newLength += n;
    return;
  }
  header.piece[header.pieces++] = {pos, n, n, reverse};
}

// ---- the state ----------------------------------------------------------------------

void Take(StepState* s) {
  std::memset(s, 0, sizeof *s);
  s->sampleLength = ws.sampleLength;
  s->viewStart = ws.viewStart;
  s->viewEnd = ws.viewEnd;
  s->prevViewStart = ws.prevViewStart;
  s->prevViewEnd = ws.prevViewEnd;
  s->blockStart = ws.blockStart;
  s->blockEnd = ws.blockEnd;
  s->blockMarked = ws.blockMarked;
  s->loopStart = ws.loopStart;
  s->loopEnd = ws.loopEnd;
  s->loopOn = ws.loopOn;
  s->loopStartX = ws.loopStartX;
  s->loopEndX = ws.loopEndX;
  s->modified = ws.modified;
  s->converted = ws.converted;
  s->sampleRate = ws.sampleRate;
  s->customRate = ws.customRate;
  s->playRate = ws.playRate;
  s->sliderValue = FrequencySlider.value;
  s->preset = FrequencyPreset.selected;
  std::snprintf(s->frequencyText, sizeof s->frequencyText, "%s", FrequencyText);
  if (ws.fileName) std::snprintf(s->fileName, sizeof s->fileName, "%s", ws.fileName);
  std::snprintf(s->sampleDir, sizeof s->sampleDir, "%s", ws.sampleDir);
}

bool SameRates(const StepState& a, const StepState& b) {
  return a.sampleRate == b.sampleRate && a.customRate == b.customRate && a.playRate == b.playRate &&
         a.sliderValue == b.sliderValue && a.preset == b.preset &&
         std::strcmp(a.frequencyText, b.frequencyText) == 0;
}
bool SameName(const StepState& a, const StepState& b) {
  return a.converted == b.converted && std::strcmp(a.fileName, b.fileName) == 0 &&
         std::strcmp(a.sampleDir, b.sampleDir) == 0;
}
bool SameLoop(const StepState& a, const StepState& b) {
  return a.loopStart == b.loopStart && a.loopEnd == b.loopEnd && a.loopOn == b.loopOn &&
         a.loopStartX == b.loopStartX && a.loopEndX == b.loopEndX;
}
bool SameSample(const StepState& a, const StepState& b) {
  return a.sampleLength == b.sampleLength && a.modified == b.modified && SameLoop(a, b) &&
         SameRates(a, b) && SameName(a, b);
}

void RedrawControl(int number) {
  if (!ControlWindow) return;
  MouseHide();
  DrawControl(ControlWindow, &ControlPanel[number - 1]);
  MouseShow();
}

// Puts back `to`: the length, mark and view always, modified as it was then
// (unsaved whenever a Save came since), and the loop, the rates and the name
// where the step's command changed them, so that what changed since without
// a step (a Save as, a frequency chosen) stays.
void Restore(const StepState& to, const StepState& other, bool savedSince) {
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
  ws.sampleLength = to.sampleLength;
  ws.viewStart = to.viewStart;
  ws.viewEnd = to.viewEnd;
  ws.prevViewStart = to.prevViewStart;
  ws.prevViewEnd = to.prevViewEnd;
  ws.blockStart = to.blockStart;
  ws.blockEnd = to.blockEnd;
  ws.blockMarked = to.blockMarked;
  ws.modified = savedSince ? 1 : to.modified;
  if (!SameLoop(to, other)) {
    ws.loopStart = to.loopStart;
    ws.loopEnd = to.loopEnd;
    ws.loopOn = to.loopOn;
    ws.loopStartX = to.loopStartX;
    ws.loopEndX = to.loopEndX;
    LoopCheck = (unsigned char)(to.loopOn ? 1 : 0);
    RedrawControl(CTL_LOOP);
  }
  if (!SameName(to, other)) {
    if (ws.fileName) std::snprintf(ws.fileName, 20, "%s", to.fileName);
    std::snprintf(ws.sampleDir, sizeof ws.sampleDir, "%s", to.sampleDir);
    ws.converted = to.converted;
    MouseHide();
    ShowFileName();
    MouseShow();
  }
  if (!SameRates(to, other)) {
    ws.sampleRate = to.sampleRate;
    ws.customRate = to.customRate;
    ws.playRate = to.playRate;
    FrequencySlider.value = to.sliderValue;
    FrequencyPreset.selected = to.preset;
    std::snprintf(FrequencyText, sizeof FrequencyText, "%s", to.frequencyText);
    CardVoiceSetFrequency(0, (uint32_t)ws.playRate);
    RedrawControl(CTL_FREQUENCY);
    RedrawControl(CTL_FREQ_PRESET);
    RedrawControl(CTL_FREQ_ENTRY);
  }
  if (ws.blockMarked) DrawView();
  else RefreshView();
  MouseHide();
  ShowViewReadouts();
  ShowLengthReadout();
  MouseShow();
}

void Warn(const char* text) { ShowMessageBox(125, "WARNING", text, "OKEY", nullptr); }
void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

// ---- taking a step --------------------------------------------------------------------

void Capture() {
  if (open.captured) return;
  open.captured = true;
  const StepPlan& p = open.plan;
  switch (p.kind) {
    case STEP_RANGE: KeepOld(p.start, p.end - p.start, 0); break;
    case STEP_TRIM:
      KeepOld(p.end, header.before.sampleLength - p.end, 0);
      KeepOld(0, p.start, 0);
      break;
    case STEP_REVERSE: KeepOld(p.start, p.end - p.start, 1); break;
    default: break;
  }
}

// A stroke is about to write [from, to): what of it is not kept yet is
// taken, widened to at least the width kept so far, so that a long stroke
// takes few pieces.
void CaptureStroke(int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (to > ws.sampleLength) to = ws.sampleLength;
  if (from >= to) return;
  if (!open.captured) {
    open.captured = true;
    open.strokeLo = from;
    open.strokeHi = to;
    KeepOld(from, to - from, 0);
    return;
  }
  const int32_t width = open.strokeHi - open.strokeLo;
  if (from < open.strokeLo) {
    int32_t lo = open.strokeLo - width < from ? open.strokeLo - width : from;
    if (lo < 0) lo = 0;
    KeepOld(lo, open.strokeLo - lo, 0);
    open.strokeLo = lo;
  }
  if (to > open.strokeHi) {
    int32_t hi = open.strokeHi + width > to ? open.strokeHi + width : to;
    if (hi > ws.sampleLength) hi = ws.sampleLength;
    KeepOld(open.strokeHi, hi - open.strokeHi, 0);
    open.strokeHi = hi;
  }
}

void OnSampleChange(int32_t from, int32_t to) {
  if (open.depth == 0) return;
  if (open.plan.kind == STEP_STROKE) {
    if (from >= 0) CaptureStroke(from, to);
  } else {
    Capture();
  }
}

// The pieces' new lengths from what the command did; false when the change
// does not fit the plan (then the history cannot be trusted past it).
bool FinishPieces() {
  const int32_t grown = header.after.sampleLength - header.before.sampleLength;
  switch (open.plan.kind) {
    case STEP_RANGE: {
      Piece& p = header.piece[0];
      p.newLength = p.oldLength + grown;
      return p.newLength >= 0 && p.pos + p.newLength <= header.after.sampleLength;
    }
    case STEP_TRIM:
      header.piece[0].newLength = header.piece[1].newLength = 0;
      return header.after.sampleLength == open.plan.end - open.plan.start;
    default: return grown == 0;
  }
}

}  // namespace

// ---- the journal file ------------------------------------------------------------------

int UndoOpen() {
  if (j.handle >= 0) return 1;
  if (!j.slots) j.slots = (StepSlot*)farmalloc(sizeof(StepSlot) * UNDO_MAX_STEPS);
  const size_t n = std::strlen(ws.startDir);
  const char* sep = (n > 0 && ws.startDir[n - 1] == '\\') ? "" : "\\";
  for (int k = 0; j.slots && k <= 99; ++k) {
    char name[13];
    if (k == 0) std::snprintf(name, sizeof name, "TKL_UNDO.$$$");
    else std::snprintf(name, sizeof name, "TKL_UN%02d.$$$", k);
    std::snprintf(j.path, sizeof j.path, "%s%s%s", ws.startDir, sep, name);
    const unsigned e = _dos_creatnew(j.path, _A_NORMAL, &j.handle);
    if (e == 0) break;
    j.handle = -1;
    if (e != DOS_EFILEEXISTS) break;
  }
  if (j.handle < 0) {
    j.path[0] = '\0';
    if (j.slots) farfree(j.slots);
    j.slots = nullptr;
    Warn(kNoJournal);
    return 0;
  }
  j.filePos = 0;
  DropAll();
  sampleChangeHook = OnSampleChange;
  return 1;
}

void UndoClose() {
  sampleChangeHook = nullptr;
  if (j.handle < 0) return;
  _dos_close(j.handle);
  _dos_delete(j.path);
  j.handle = -1;
  j.path[0] = '\0';
  farfree(j.slots);
  j.slots = nullptr;
  DropAll();
  open = OpenStep();
}

const char* UndoJournalPath() { return j.path; }

void UndoSetLimits(uint32_t bytes, int steps) {
  j.cap = bytes;
  j.maxSteps = steps < 1 ? 1 : steps > UNDO_MAX_STEPS ? UNDO_MAX_STEPS : steps;
  DropAll();
}

int UndoSteps() { return j.done; }
int RedoSteps() { return j.count - j.done; }
uint64_t UndoBytes() { return j.used; }

void UndoSampleSaved() {
  for (int i = 0; i < j.count; ++i) Slot(i).savedSince = 1;
}

// ---- steps ---------------------------------------------------------------------------------

int StepBegin(const StepPlan& plan) {
  if (j.handle < 0 || plan.kind == STEP_NONE) return 0;
  const bool ranged = plan.kind == STEP_RANGE || plan.kind == STEP_TRIM || plan.kind == STEP_REVERSE;
  if (ranged && !(0 <= plan.start && plan.start <= plan.end && plan.end <= ws.sampleLength)) return 0;
  if (open.depth++ > 0) return 1;
  const int depth = open.depth;
  open = OpenStep();
  open.depth = depth;
  open.plan = plan;
  // After the last slot; the ring is empty or full right there.
  open.at = j.count > 0 ? EndOf(Slot(j.count - 1)) : 0;
  if (j.count == 0) j.used = 0;
  open.dramWrites = cardDramWrites;
  std::memset(&header, 0, sizeof header);
  Take(&header.before);
  if (Room(0) && !plan.lazy) Capture();
  return 1;
}

void StepEnd() {
  if (open.depth == 0) return;
  if (--open.depth > 0) return;
  Take(&header.after);
  bool changed;
  if (open.plan.kind == STEP_LOOP) {
    changed = !SameLoop(header.before, header.after);
  } else {
    changed = cardDramWrites != open.dramWrites || !SameSample(header.before, header.after);
    if (open.plan.lazy && !open.captured) {
      // Changed without saying so: the history no longer fits the sample.
      if (header.after.sampleLength != header.before.sampleLength) DropAll();
      // The sample's bytes stayed as they were, but the loop may have moved
      // (the loop window's OK without a crossfade): a step of the loop alone.
      changed = header.after.sampleLength == header.before.sampleLength && !SameLoop(header.before, header.after);
      if (changed) {
        open.plan.kind = STEP_LOOP;
        header.pieces = 0;
      }
    }
  }
  if (!changed) return;
  if (open.failed || open.noMemory) {
    DropAll();
    if (open.failed) Warn(kDiskFull);
    else Error("  Not enough memory  ");
    return;
  }
  if (open.tooBig || !FinishPieces()) {
    DropAll();
    return;
  }
  uint64_t newBytes = 0;
  for (int i = 0; i < header.pieces; ++i)
    if (!header.piece[i].reverse) newBytes += (uint64_t)header.piece[i].newLength;
  const uint64_t oldBytes = open.oldBytes;
  if (!Room(newBytes)) {
    DropAll();
    return;
  }
  if (!WriteRing(open.at, &header, H)) {
    DropAll();
    Warn(kDiskFull);
    return;
  }
  // The redo steps go: their space becomes the new step's.
  uint32_t start = open.at;
  if (j.count > j.done) {
    start = Slot(j.done).start;
    for (int i = j.done; i < j.count; ++i) j.used -= Slot(i).bytes;
    j.count = j.done;
  }
  const uint64_t own = H + oldBytes + newBytes;
  const uint32_t bytes = (uint32_t)(((uint64_t)open.at + j.cap - start) % j.cap + own);
  if (j.count == j.maxSteps) DropOldest();
  if (j.count == 0) start = open.at;
  Slot(j.count) = {start, open.at, j.count == 0 ? (uint32_t)own : bytes, 0, 0};
  j.used += Slot(j.count).bytes;
  ++j.count;
  j.done = j.count;
}

// ---- undo and redo ----------------------------------------------------------------------------

namespace {

// The longest the sample is on the way from one end of the step to the
// other: it must stay below the copy buffer.
int32_t LongestOnTheWay(const StepHeader& h) {
  int32_t length = h.before.sampleLength, longest = length;
  for (int i = 0; i < h.pieces; ++i) {
    length += h.piece[i].newLength - h.piece[i].oldLength;
    if (length > longest) longest = length;
  }
  return longest;
}

uint64_t OldAt(const StepSlot& s, int i) {
  uint64_t at = (uint64_t)s.at + H;
  for (int k = 0; k < i; ++k)
    if (!header.piece[k].reverse) at += (uint64_t)header.piece[k].oldLength;
  return at;
}

uint64_t NewAt(const StepSlot& s, int i) {
  uint64_t at = OldAt(s, header.pieces);
  for (int k = 0; k < i; ++k)
    if (!header.piece[k].reverse) at += (uint64_t)header.piece[k].newLength;
  return at;
}

enum Way { BACK, FORWARD };

// Runs the step's pieces back (undo) or forward (redo). Going back, the
// bytes a piece overwrites go to the journal first unless they are there
// from an earlier undo. *kept tells whether they all reached it.
bool Run(StepSlot& s, Way way, bool* kept) {
  uint8_t* ab[2];
  if (!TakeBuffers(ab, 2)) {
    Error("  Not enough memory  ");
    return false;
  }
  uint8_t *a = ab[0], *b = ab[1];
  bool ok = true;
  *kept = true;
  int32_t length = ws.sampleLength;
  for (int n = 0; n < header.pieces && ok; ++n) {
    const int i = way == BACK ? header.pieces - 1 - n : n;
    const Piece& p = header.piece[i];
    const int32_t was = way == BACK ? p.newLength : p.oldLength;
    const int32_t will = way == BACK ? p.oldLength : p.newLength;
    if (p.reverse) {
      ReverseOnCard(p.pos, p.pos + p.oldLength, a, b);
      continue;
    }
    if (way == BACK && !s.redoKept && *kept && p.newLength > 0)
      *kept = CardToRing(p.pos, p.newLength, NewAt(s, i), a);
    MoveTail(p.pos + was, length - (p.pos + was), will - was, a);
    length += will - was;
    ok = RingToCard(way == BACK ? OldAt(s, i) : NewAt(s, i), p.pos, will, a);
  }
  farfree(b);
  farfree(a);
  return ok;
}

bool Fits(const StepHeader& h, int32_t expectedLength) {
  // A change without a step (which should not be) would make the journal's
  // bytes land in the wrong places: then the history is dropped instead.
  if (ws.sampleLength != expectedLength) {
    DropAll();
    return false;
  }
  if ((uint32_t)LongestOnTheWay(h) > ws.bufferStart) {
    Error(" Not enough GUS memory ");
    return false;
  }
  return true;
}

}  // namespace

int Undo() {
  if (j.handle < 0 || open.depth > 0 || j.done == 0) return 0;
  StepSlot& s = Slot(j.done - 1);
  if (!ReadRing(s.at, &header, H)) {
    DropAll();
    return 0;
  }
  if (!Fits(header, header.after.sampleLength)) return 0;
  MouseSetShape(0, 0, &BusyCursor);
  bool kept;
  const bool ok = Run(s, BACK, &kept);
  MouseSetShape(0, 0, &ArrowCursor);
  if (!ok) {
    DropAll();
    return 0;
  }
  --j.done;
  if (kept) {
    s.redoKept = 1;
  } else {
    // The bytes to redo it with did not reach the drive.
    j.count = j.done;
    Warn(kDiskFull);
  }
  Restore(header.before, header.after, s.savedSince);
  return 1;
}

int Redo() {
  if (j.handle < 0 || open.depth > 0 || j.done == j.count) return 0;
  StepSlot& s = Slot(j.done);
  if (!ReadRing(s.at, &header, H)) {
    DropAll();
    return 0;
  }
  if (!Fits(header, header.before.sampleLength)) return 0;
  MouseSetShape(0, 0, &BusyCursor);
  bool kept;
  const bool ok = Run(s, FORWARD, &kept);
  MouseSetShape(0, 0, &ArrowCursor);
  if (!ok) {
    DropAll();
    return 0;
  }
  ++j.done;
  Restore(header.after, header.before, s.savedSince);
  return 1;
}
