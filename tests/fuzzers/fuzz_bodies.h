#pragma once
// What each fuzz target does with one input. The libFuzzer entry points call these, and the
// normal test build replays the kept inputs of earlier findings through the same code. A broken
// promise (a load that fails without a reason, a renderer that stops, a line that breaks the
// list format) aborts, so the fuzzer keeps the input that shows it.

#include <cstddef>
#include <cstdint>

namespace rdl::fuzz {

// LoadModuleFromMemory (now and then through a file and LoadModule), then about two seconds of
// rendering with settings taken from the title's bytes (with cues and seeks), and a duration scan.
void ModuleInput(const uint8_t* data, size_t size);

// The list-file reader: the bytes split into lines whole and in pieces (both must agree), every
// line given the list's name form and added to a play list, the list saved in its format and
// read back.
void ListFileInput(const uint8_t* data, size_t size);

}  // namespace rdl::fuzz
