#pragma once

// Ends the process with the status at once, without running static destructors or exit
// handlers: the library's threads still run and would race them. Standard output, standard
// error and every open C stream are flushed first.
[[noreturn]] void EndProcessNow(int status);
