#include "files/file_commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "card/card.h"
#include "files/hold.h"
#include "files/sample_file.h"
#include "files/sound_decode.h"
#include "files/sound_encode.h"
#include "files/undo_journal.h"
#include "platform/dosfs.h"
#include "platform/drop.h"
#include "platform/pc.h"
#include "ui/ui.h"
#include "workspace/info.h"
#include "workspace/screen_objects.h"
#include "workspace/view.h"
#include "workspace/workspace.h"


namespace {

const char kFileError[] = "File error (not found?)";
const char kNoMemory[] = "  Not enough memory  ";
const char kZeroBytes[] = "File 0 bytes!";
const char kNotMono8[] = "Sorry, only 8 bit mono samples supported!";
const char kCantRead[] = "Sorry, can't read this sound file!";
const char kCantWrite[] = "Sorry, can't write this sound format!";
const char kNothingDropped[] = "No sound file in the drop!";
const char kNoFit[] = "Sample won't fit in copybuffer!";
const char kWriteError[] = "Write error (disk full?)";
// The temporary file of a safe write, in the target's folder: the first of
// these names that no file has, created exclusively (a user's own file of
// that name is never touched).
const char kTempName[] = "TKL_SAVE.$$$";
constexpr int kTempNames = 1000;

// The k-th temporary name: "TKL_SAVE.$$$", "TKL_SA01.$$$" ... "TKL_SA99.$$$",
// "TKL_S100.$$$" ... "TKL_S999.$$$".
void TempName(int k, char name[sizeof kTempName]) {
  if (k == 0) snprintf(name, sizeof kTempName, "%s", kTempName);
  else if (k < 100) snprintf(name, sizeof kTempName, "TKL_SA%02u.$$$", (unsigned)k % 100u);
  else snprintf(name, sizeof kTempName, "TKL_S%03u.$$$", (unsigned)k % 1000u);
}

char blockName[20];

void Error(const char* text) { ShowMessageBox(125, "ERROR", text, "OKEY", nullptr); }

long FileLength(int handle) {
  long n = 0;
  if (_dos_filelength(handle, &n) != 0) n = 0;
  return n;
}

uint8_t* TakeTransferBuffer() {
  uint8_t* b = (uint8_t*)farmalloc(FILE_CHUNK_BYTES);
  ws.transferBuffer = b;
  return b;
}

void DropTransferBuffer(uint8_t* b) {
  farfree(b);
  ws.transferBuffer = nullptr;
}

// The folder part of a path, separator included ("" for a bare name).
void FolderOf(const char* path, char* folder, unsigned size) {
  unsigned cut = 0;
  for (unsigned i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') cut = i + 1;
  if (cut >= size) cut = size - 1;
  memcpy(folder, path, cut);
  folder[cut] = '\0';
}

int IsAbsolute(const char* name) {
  return name[0] == '\\' || name[0] == '/' || strchr(name, ':') != nullptr;
}

// Whether a save may write a file of this kind: a sound file only in a
// format the library writes at the sample's rate; else the box says so
// before anything is asked or written.
int Writable(SampleFileKind kind, const char* name) {
  if (kind != SOUND_FILE) return 1;
  char ext[5];
  SplitExtension(name, ext);
  if (SoundFormatWritable(SoundWriteFormat(ext), ws.sampleRate)) return 1;
  Error(kCantWrite);
  return 0;
}

// Card range [start, end) through the library into the new file on handle,
// in the format its name asks for; bytes is chunk bytes and values 2 * chunk
// bytes of conventional memory. 1 done, 0 a write failed, -1 a transfer
// from the card failed, -2 the library would not write the file.
int WriteSoundFromCard(int handle, const char* name, int32_t start, int32_t end, int withLoop,
                       uint8_t* bytes, int16_t* values, unsigned chunk) {
  char ext[5];
  SplitExtension(name, ext);
  EncodedSound* s = OpenEncoded(handle, SoundWriteFormat(ext), ws.sampleRate);
  if (!s) return -2;
  MouseSetShape(0, 0, &BusyCursor);
  int ok = 1;
  for (int32_t pos = start; pos < end && ok == 1;) {
    const unsigned n = end - pos < (int32_t)chunk ? (unsigned)(end - pos) : chunk;
    if (CardMemRead(bytes, 0, (CardAddress)pos, (int16_t)n) != CARD_OK) ok = -1;
    else if (!EncodeBytes(s, (const int8_t*)bytes, (int32_t)n, values)) ok = 0;
    pos += (int32_t)n;
  }
  const int closed = CloseEncoded(s, withLoop ? ws.loopStart - start : 0, withLoop ? ws.loopEnd - start : 0);
  if (ok == 1 && !closed) ok = 0;
  MouseSetShape(0, 0, &ArrowCursor);
  return ok;
}

// Asks before a save replaces a file. 1: go on (no file there, or " YES ").
// A box that could not open is no consent.
int MayWrite(const char* target) {
  int h;
  if (_dos_open(target, O_RDONLY_DOS, &h) != 0) return 1;
  const int answer = ShowMessageBox(125, "WARNING", "File already exists! Overwrite?", " YES ", " NO! ");
  _dos_close(h);
  return answer == 0;
}

// A loop a file brought (its first and last sample) over the n samples
// loaded: clamped to them, Loop on with the markers drawn by the refresh
// that follows. One that is empty once clamped leaves the loop as it was.
void TakeFileLoop(uint32_t first, uint32_t last, int32_t n) {
  const int64_t start = first < (uint32_t)n ? first : n;
  const int64_t end = (int64_t)last + 1 < n ? (int64_t)last + 1 : n;
  if (end <= start) return;
  ws.loopStart = (int32_t)start;
  ws.loopEnd = (int32_t)end;
  ws.loopOn = 1;
  ws.loopSet = 1;
  LoopCheck = 1;
  if (ControlWindow) {
    MouseHide();
    DrawControl(ControlWindow, &ControlPanel[CTL_LOOP - 1]);
    MouseShow();
  }
}

// A file the library reads, converted into card memory from base. Its
// first piece is decoded before anything changes, so that a file the
// library opens but cannot decode costs nothing.
struct Conversion {
  DecodedSound* sound = nullptr;
  int32_t frames = 0;
  uint8_t* buffer = nullptr;
  double* scratch = nullptr;
  int32_t first = 0;   // frames of the first piece, in buffer
};

// A file the library did not read: a sound file is refused, a WAV goes on
// to the reader.
int NotDecoded(SampleFileKind kind) {
  if (kind != SOUND_FILE) return -1;
  Error(kCantRead);
  return 0;
}

void EndConversion(Conversion* c) {
  CloseDecoded(c->sound);
  if (c->buffer) DropTransferBuffer(c->buffer);
  farfree(c->scratch);
  *c = Conversion{};
}

// 1 ready (c->first > 0), 0 refused with a message, -1 the file is not the
// library's: raw, plain 8-bit mono PCM, or a WAV the library does not read,
// which ReadWavHeader then judges. room: the frames that may be loaded.
// exact: the command must know the length before it writes anything (the
// copy buffer ends at the card's top); otherwise a length the container
// gives and that fits is an upper bound the decoding keeps to. A file that
// claims no length, only an estimate (Ogg, MP3) or more than fits is
// counted by decoding it once (up to room + 1 frames).
int StartConversion(int handle, SampleFileKind kind, int64_t room, const char* tooLong, bool exact,
                    Conversion* c) {
  if (kind == RAW_FILE || (kind == WAV_FILE && !WavNeedsDecoder(handle))) return -1;
  c->sound = OpenDecoded(handle);
  if (!c->sound) return NotDecoded(kind);
  c->buffer = TakeTransferBuffer();
  c->scratch = (double*)farmalloc(DECODE_SCRATCH_BYTES);
  if (!c->buffer || !c->scratch) {
    Error(kNoMemory);
    EndConversion(c);
    return 0;
  }
  int64_t frames = DecodedFrames(c->sound);
  if (exact || frames > room || DecodedLengthIsEstimate(c->sound)) {
    MouseSetShape(0, 0, &BusyCursor);
    frames = CountDecodedFrames(c->sound, room + 1, c->scratch);
    MouseSetShape(0, 0, &ArrowCursor);
    if (frames < 0) {
      EndConversion(c);
      return NotDecoded(kind);
    }
  }
  if (frames > room) {
    Error(tooLong);
    EndConversion(c);
    return 0;
  }
  if (frames == 0) {
    Error(kZeroBytes);
    EndConversion(c);
    return 0;
  }
  c->frames = (int32_t)frames;
  const int32_t want = c->frames < (int32_t)FILE_CHUNK_BYTES ? c->frames : (int32_t)FILE_CHUNK_BYTES;
  c->first = DecodeBytes(c->sound, (int8_t*)c->buffer, want, c->scratch);
  if (c->first == 0) {
    EndConversion(c);
    return NotDecoded(kind);
  }
  return 1;
}

// Card bytes [at, at + count) set to silence through buffer (its bytes are lost).
void SilenceThrough(uint8_t* buffer, uint32_t at, int32_t count) {
  memset(buffer, 0, FILE_CHUNK_BYTES);
  for (int32_t done = 0; done < count;) {
    const int32_t n = count - done < (int32_t)FILE_CHUNK_BYTES ? count - done : (int32_t)FILE_CHUNK_BYTES;
    CardMemWrite(buffer, 0, at + (uint32_t)done, (int16_t)n);
    done += n;
  }
}

// The rest of the conversion, into card memory from base, with the STATUS
// window's percentage. Returns the frames that reached the card: fewer than
// c->frames when the file ends early (a cut-off FLAC stream). Never more.
int32_t ConvertIntoCard(Conversion* c, uint32_t base) {
  OpenStatus("Converting", c->frames);
  int32_t n = 0, got = c->first;
  while (got > 0) {
    CardMemWrite(c->buffer, 0, base + (uint32_t)n, (int16_t)got);
    n += got;
    ShowProgress(n);
    const int32_t left = c->frames - n;
    if (left <= 0) break;
    got = DecodeBytes(c->sound, (int8_t*)c->buffer, left < (int32_t)FILE_CHUNK_BYTES ? left : (int32_t)FILE_CHUNK_BYTES,
                      c->scratch);
  }
  CloseStatus();
  return n;
}

// The screen after a new sample came in (Load's last steps).
void ShowLoadedSample() {
  RefreshView();
  ShowFileName();
  ShowViewReadouts();
  ShowLengthReadout();
  MouseSetShape(0, 0, &ArrowCursor);
}

// The part of Load after the chooser, on ws.fileName.
int LoadChosen() {
  const SampleFileKind kind = FileKindOf(ws.fileName);
  int h;
  if (_dos_open(ws.fileName, O_RDONLY_DOS, &h) != 0) {
    Error(kFileError);
    return 0;
  }
  uint32_t loopFirst = 0, loopLast = 0;
  int hasLoop = kind == WAV_FILE && FindWavLoop(h, &loopFirst, &loopLast);
  Conversion c;
  const int r = StartConversion(h, kind, ws.cardMemory, kNoMemory, false, &c);
  if (r == 1) {
    uint32_t loopEnd = 0;
    if (kind == SOUND_FILE && DecodedLoop(c.sound, &loopFirst, &loopEnd)) {
      hasLoop = 1;
      loopLast = loopEnd - 1;
    }
    MouseHide();
    EraseLoopMarkers();
    MouseShow();
    SampleWillChange();
    const int32_t n = ConvertIntoCard(&c, 0);
    TakeSampleRate(DecodedRate(c.sound));
    EndConversion(&c);
    TakeWholeSample(n);
    if (hasLoop) TakeFileLoop(loopFirst, loopLast, n);
    ws.modified = 0;
    ws.converted = 1;
    ShowLoadedSample();
    _dos_close(h);
    return 1;
  }
  if (r == 0) {
    _dos_close(h);
    return 0;
  }
  // The whole file, header included, must fit; exactly the card's size does.
  if ((unsigned long)FileLength(h) > ws.cardMemory) {
    Error(kNoMemory);
    _dos_close(h);
    return 0;
  }
  uint8_t* buffer = TakeTransferBuffer();
  if (!buffer) {
    Error(kNoMemory);
    _dos_close(h);
    return 0;
  }
  const int32_t length = kind == WAV_FILE ? ReadWavHeader(h, 1) : (int32_t)FileLength(h);
  if (length <= 0) {
    Error(length == 0 ? kZeroBytes : kNotMono8);
    DropTransferBuffer(buffer);
    _dos_close(h);
    return 0;
  }
  MouseHide();
  EraseLoopMarkers();
  MouseShow();
  SampleWillChange();
  const int32_t n = ReadIntoCard(h, length, 0, FileDataUnsigned(kind), buffer, FILE_CHUNK_BYTES);
  if (n < 0) {
    Error(CARD_TRANSFER_ERROR);
    MouseSetShape(0, 0, &ArrowCursor);
    DropTransferBuffer(buffer);
    _dos_close(h);
    return 0;
  }

  TakeWholeSample(n);
  if (hasLoop) TakeFileLoop(loopFirst, loopLast, n);
  ws.modified = 0;
  ws.converted = 0;
  ShowLoadedSample();
  DropTransferBuffer(buffer);
  _dos_close(h);
  return 1;
}


// What Save does with ws.fileName, in the folder the name was chosen in.
void SaveChosen() {
  char name[CHOOSER_NAME_BYTES + 4], target[sizeof ws.sampleDir + sizeof name + 1];
  SaveTargetName(ws.fileName, name, sizeof name);
  if (ws.sampleDir[0] && !IsAbsolute(name)) {
    const size_t n = strlen(ws.sampleDir);
    snprintf(target, sizeof target, "%s%s%s", ws.sampleDir, ws.sampleDir[n - 1] == '\\' ? "" : "\\", name);
  } else {
    snprintf(target, sizeof target, "%s", name);
  }
  const SampleFileKind kind = FileKindOf(name);
  if (!Writable(kind, name) || !MayWrite(target)) return;
  if (SafeWrite(target, kind, 0, ws.sampleLength, FileDataUnsigned(kind), FILE_CHUNK_BYTES,
                kind != RAW_FILE && SaveLoop()) != WRITE_DONE)
    return;
  ws.modified = 0;
  ws.converted = 0;
  // The held snapshot and the undo steps are no longer what this file holds.
  holdModified = 1;
  UndoSampleSaved();
}

void RememberSampleDir() {
  if (_dos_getcwd(ws.sampleDir, sizeof ws.sampleDir) != 0) ws.sampleDir[0] = '\0';
}

}  // namespace

int SaveLoop() {
  return ws.loopOn && ws.loopSet && ws.loopStart < ws.loopEnd && ws.loopEnd <= ws.sampleLength;
}

void SaveTargetName(const char* name, char* target, unsigned size_bytes) {
  char ext[5];
  SplitExtension(name, ext);
  if (ext[0]) snprintf(target, size_bytes, "%s", name);
  else snprintf(target, size_bytes, "%s%s", name, ws.format == 0 ? ".WAV" : ".SND");
}

// A creation refused because the folder is gone (the one a sample was
// loaded from, say) is a write failure; any other refusal is the name's.
static void CreateError(unsigned e) { Error(e == DOS_ENOPATH || e == DOS_EWRITE ? kWriteError : kFileError); }

// Creates the safe write's temporary file beside the target: 0 with its
// name in temp, or the DOS error of the creation.
static unsigned CreateTemporary(const char* target, char* temp, unsigned size, int* h) {
  char folder[160];
  FolderOf(target, folder, sizeof folder - sizeof kTempName);
  // A name taken in any way (a file, a link, a pipe) moves on to the next.
  unsigned e = DOS_EFILEEXISTS;
  for (int k = 0; k < kTempNames; ++k) {
    char name[sizeof kTempName];
    TempName(k, name);
    if ((unsigned)snprintf(temp, size, "%s%s", folder, name) >= size) return DOS_ENOPATH;
    e = _dos_creatnew(temp, _A_NORMAL, h);
    if (e == 0 || CreateFailureIsFinal(e)) break;
  }
  return e;
}

SafeWriteResult SafeWrite(const char* target, SampleFileKind kind, int32_t start, int32_t end,
                          int invert, unsigned chunk, int withLoop, int durable) {
  char temp[160];
  int h;
  // A new target is created first, so that a name no file can have is
  // refused before anything is written; it is dropped again on failure. An
  // existing one must be one the write may replace: a read-only file is
  // refused as a refused creation is, before the whole sample is written.
  int created = 0;
  if (_dos_open(target, O_RDONLY_DOS, &h) == 0) {
    _dos_close(h);
    if (const unsigned e = _dos_open(target, O_WRONLY_DOS, &h); e != 0) {
      Error(kFileError);
      return WRITE_NOT_CREATED;
    }
    _dos_close(h);
  } else if (const unsigned e = _dos_creatnew(target, _A_NORMAL, &h); e != 0) {
    CreateError(e);
    return WRITE_NOT_CREATED;
  } else {
    _dos_close(h);
    created = 1;
  }
  if (const unsigned e = CreateTemporary(target, temp, sizeof temp, &h); e != 0) {
    if (created) _dos_delete(target);
    CreateError(e);
    return WRITE_NOT_CREATED;
  }
  int ok = 1, cardFailed = 0, refused = 0;
  const int wav = kind == WAV_FILE, sound = kind == SOUND_FILE;
  if (wav) ok = WriteWavHeader(h, end - start, withLoop ? SmplChunkBytes(end - start) : 0);
  // A sound file's values (int16_t) follow its bytes in the same buffer.
  uint8_t* buffer = (uint8_t*)farmalloc(sound ? chunk * 3 : chunk);
  if (!buffer) {
    _dos_close(h);
    _dos_delete(temp);
    if (created) _dos_delete(target);
    MouseSetShape(0, 0, &ArrowCursor);
    return WRITE_NO_BUFFER;
  }
  ws.transferBuffer = buffer;
  if (ok) {
    const int written = sound ? WriteSoundFromCard(h, target, start, end, withLoop, buffer,
                                                   (int16_t*)(buffer + chunk), chunk)
                              : WriteFromCard(h, start, end, invert, buffer, chunk);
    cardFailed = written == -1;
    refused = written == -2;
    ok = written > 0;
  }
  if (ok && wav && withLoop) ok = WriteSmplChunk(h, end - start, ws.loopStart, ws.loopEnd);
  DropTransferBuffer(buffer);
  if (durable && _dos_commit(h) != 0) ok = 0;
  if (_dos_close(h) != 0) ok = 0;
  // Replacing a file makes the host put the new one out to the disk at
  // once, what the commit did for a durable write; a scratch file is worth
  // no wait: the old one goes first.
  if (ok && !durable) _dos_delete(target);
  if (ok && _dos_rename(temp, target) != 0) ok = 0;
  if (!ok) {
    _dos_delete(temp);
    if (created) _dos_delete(target);
    Error(cardFailed ? CARD_TRANSFER_ERROR : refused ? kCantWrite : kWriteError);
    return WRITE_FAILED;
  }
  return WRITE_DONE;
}

int LoadSampleNamed(const char* name) {
  char previous[CHOOSER_NAME_BYTES];
  snprintf(previous, sizeof previous, "%s", ws.fileName);
  snprintf(ws.fileName, CHOOSER_NAME_BYTES, "%s", name);
  if (!LoadChosen()) {
    // The old sample must not carry the failed name: a Save would write over that file.
    strcpy(ws.fileName, previous);
    return 0;
  }
  RememberSampleDir();
  holdModified = 1;
  return 1;
}

int LoadStartFile(const char* path) {
  char name[128];
  snprintf(name, sizeof name, "%s", path);
  for (char* p = name; *p; ++p)
    if (*p == '/') *p = '\\';
  // From the folder the program started in, whatever `smppath` made current;
  // the commands' own current directory comes back afterwards.
  const int drive = getdisk();
  char cwd[100];
  if (_dos_getcwd(cwd, sizeof cwd) != 0) cwd[0] = '\0';
  setdisk(ws.startDrive);
  _dos_chdir(ws.startDir);
  char* base = name;
  for (char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':') base = p + 1;
  int done = 0;
  int there = 1;
  if (base != name) {
    // The folder becomes current so that the sample's name is a bare DOS
    // name, and its folder the one Save writes to.
    char folder[128];
    snprintf(folder, sizeof folder, "%.*s", (int)(base - name), name);
    if (folder[1] == ':') setdisk(toupper((unsigned char)folder[0]) - 'A');
    const size_t n = strlen(folder);
    if (n > 1 && folder[n - 1] == '\\' && folder[n - 2] != ':') folder[n - 1] = '\0';
    if (folder[0] && !(folder[1] == ':' && folder[2] == '\0')) there = _dos_chdir(folder) == 0;
  }
  if (!there || strlen(base) >= CHOOSER_NAME_BYTES) {
    Error(kFileError);
  } else {
    // Under the name the chooser lists it by: upper case, or the 8.3 alias
    // of a longer host name, so that the name's extension decides as it
    // does for a file picked from the list.
    find_t found;
    const char* as = _dos_findfirst(base, 0, &found) == 0 ? found.name : base;
    done = LoadSampleNamed(as);
  }
  setdisk(drive);
  if (cwd[0]) _dos_chdir(cwd);
  return done;
}

int TakeDroppedSoundFile(char* path, unsigned size_bytes) {
  if (!DropWaiting()) return 0;
  // A file dropped alone loads as Load would load it, a raw one too; of a
  // folder's files or several, the first sound file.
  int found = 0;
  if (DropIsOneFile())
    found = DropNext(path, size_bytes);
  else
    while (!found && DropNext(path, size_bytes)) found = FileKindOf(path) != RAW_FILE;
  DropDone();
  if (found) return 1;
  Error(kNothingDropped);
  return -1;
}

// The files Load converts, which its choosers list among the WAV files.
static int Converted(const char* name) { return FileKindOf(name) == SOUND_FILE; }

void LoadFile() {
  char previous[CHOOSER_NAME_BYTES];
  snprintf(previous, sizeof previous, "%s", ws.fileName);
  if (!ChooseFile(-1, 79, ws.fileName, "LOAD FILE", ws.fileFilter, " Load ", CHOOSER_NAME_BYTES, Converted))
    return;
  char chosen[CHOOSER_NAME_BYTES];
  snprintf(chosen, sizeof chosen, "%s", ws.fileName);
  strcpy(ws.fileName, previous);
  LoadSampleNamed(chosen);
}

// SAVE FILE AS on the sample's name; a converted sample's file holds other
// data, so it is offered the sample's name as a WAV. 1 when a name was
// confirmed (then in fileName).
static int ChooseSaveName() {
  if (!ws.converted) return ChooseFile(-1, 79, ws.fileName, "SAVE FILE AS", ws.fileFilter, " Save ");
  char name[CHOOSER_NAME_BYTES];
  char stem[9];
  FileNameStem(ws.fileName, stem);
  snprintf(name, sizeof name, "%s.WAV", stem);
  if (!ChooseFile(-1, 79, name, "SAVE FILE AS", ws.fileFilter, " Save ")) return 0;
  strcpy(ws.fileName, name);
  return 1;
}

void SaveFile() {
  // The first Save of a converted sample is a Save as.
  if (ws.converted) {
    if (!ChooseSaveName()) return;
    RememberSampleDir();
  }
  SaveChosen();
  ShowFileName();
}

void SaveFileAs() {
  if (!ChooseSaveName()) return;
  RememberSampleDir();
  SaveChosen();
  ShowFileName();
}

void DeleteFile() {
  char name[14] = "";
  if (!ChooseFile(-1, 79, name, "DELETE FILE", ws.fileFilter, "Delete", sizeof name)) return;
  if (ShowMessageBox(125, "WARNING", "Are you sure you want to delete the file?", " YES ", "CANCEL") == 0)
    _dos_delete(name);
}

int LoadBufferNamed(const char* name) {
  int h;
  if (_dos_open(name, O_RDONLY_DOS, &h) != 0) {
    Error(kFileError);
    return 0;
  }
  const SampleFileKind kind = FileKindOf(name);
  const long room = (long)ws.cardMemory - ws.sampleLength;
  Conversion c;
  const int r = StartConversion(h, kind, room, kNoFit, true, &c);
  if (r == 1) {
    // The buffer ends at the top of the card and never reaches into the
    // sample; the frames were counted, so it is written exactly where it
    // ends up (should a second decoding come out shorter, silence fills it).
    const uint32_t at = ws.cardMemory - (uint32_t)c.frames;
    const int32_t n = ConvertIntoCard(&c, at);
    if (n < c.frames) SilenceThrough(c.buffer, at + (uint32_t)n, c.frames - n);
    EndConversion(&c);
    ws.bufferStart = at;
    RefreshView();
    MouseSetShape(0, 0, &ArrowCursor);
    _dos_close(h);
    return 1;
  }
  if (r == 0) {
    _dos_close(h);
    return 0;
  }
  if (FileLength(h) > room) {
    Error(kNoFit);
    _dos_close(h);
    return 0;
  }
  const int32_t length = kind == WAV_FILE ? ReadWavHeader(h, 0) : (int32_t)FileLength(h);
  MouseSetShape(0, 0, &BusyCursor);
  uint8_t* buffer = TakeTransferBuffer();
  int done = 0;
  if (!buffer) {
    Error(kNoMemory);
  } else if (length <= 0) {
    Error(length == 0 ? kZeroBytes : kNotMono8);
  } else {
    // The buffer ends at the top of the card and never reaches into the sample.
    const int32_t want = length < room ? length : (int32_t)room;
    const uint32_t at = ws.cardMemory - (uint32_t)want;
    const int32_t n = ReadIntoCard(h, want, at, FileDataUnsigned(kind), buffer, FILE_CHUNK_BYTES);
    if (n < 0) {
      Error(CARD_TRANSFER_ERROR);
    } else {
      // A read that ends early (the length is the file's own) leaves silence.
      if (n < want) SilenceThrough(buffer, at + (uint32_t)n, want - n);
      ws.bufferStart = at;
      RefreshView();
      done = 1;
    }
  }
  if (buffer) DropTransferBuffer(buffer);
  MouseSetShape(0, 0, &ArrowCursor);
  _dos_close(h);
  return done;
}

void LoadIntoBuffer() {
  char name[18];
  memset(name, ' ', 17);
  name[17] = '\0';
  if (!ChooseFile(-1, 79, name, "LOAD COPYBUFFER", ws.fileFilter, " Load ", sizeof name, Converted)) return;
  LoadBufferNamed(name);
}

int SaveBlockNamed(const char* name) {
  char target[CHOOSER_NAME_BYTES + 4];
  SaveTargetName(name, target, sizeof target);
  const SampleFileKind kind = FileKindOf(target);
  if (!Writable(kind, target) || !MayWrite(target)) return 0;
  const SafeWriteResult r = SafeWrite(target, kind, ws.blockStart, ws.blockEnd,
                                      FileDataUnsigned(kind), FILE_CHUNK_BYTES);
  MouseSetShape(0, 0, &ArrowCursor);
  return r == WRITE_DONE;
}

void SaveBlock() {
  blockName[0] = '\0';
  if (!ChooseFile(-1, 79, blockName, "SAVE BLOCK AS", ws.fileFilter, " Save ", sizeof blockName))
    return;
  SaveBlockNamed(blockName);
}
