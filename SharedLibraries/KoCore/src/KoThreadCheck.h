#pragma once

// Debug and sanitizer builds stop at a call made on a thread that is not the object's own,
// naming the object; release builds go on.
void KoCheckOwnThread(bool onOwnThread, const char* object);
