// Small helpers the toolkit's files share; not for the rest of the editor.
#pragma once

namespace ui_internal {

// The run-time library's tolower in the C locale: only A ... Z change, so
// code-page characters above 127 come through as typed.
inline int LowerCase(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Spins on the driver until the left button is up; every poll lets the
// machine go on.
void WaitLeftUp();

// Whether the last edit ended by a click outside its field (as Enter would
// end it), and clears that: the click is then left for what it hit.
bool TakeEditEndedByClick();

// A bounded copy that always terminates (size 0 copies nothing).
void CopyText(char* to, const char* from, unsigned size);

}  // namespace ui_internal
