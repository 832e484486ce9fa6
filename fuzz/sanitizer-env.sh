# Sourced by scripts/test and scripts/fuzz: how the sanitizer runtimes behave in
# the sanitizer build. Stop at the first error; leaks inside system libraries
# (font caches, Qt's plug-in loader) are suppressed, leaks in our code are not.
# The Qt platform is left to each test (the end-to-end test needs the real X one).
fd_fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The quarantine that catches use after free is kept at 64 MB: the default 256 MB
# alone takes a fuzz run to its 512 MB limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:quarantine_size_mb=64}
# A fuzz run (scripts/fuzz, ctest -L fuzz) keeps two frames of each allocation's stack:
# ASan keeps every distinct stack it records for the life of the process, and the unwinder,
# walking Qt's code built without frame pointers, picks up stray words for frames, so nearly
# every input adds stacks (a run of fuzz_ticket_plugin passed 512 MB within minutes on them
# alone) and every allocation pays for the walk. A crash replayed by hand
# (build-asan/fuzz/fuzz_<target> <file>) shows the full stacks.
export FD_FUZZ_ASAN_OPTIONS=${FD_FUZZ_ASAN_OPTIONS:-$ASAN_OPTIONS:malloc_context_size=2}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$fd_fuzz_dir/lsan.supp:print_suppressions=0}
unset fd_fuzz_dir
