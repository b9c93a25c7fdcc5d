// A shared library that is not the one a program looks for: loads, but has none of its functions.
extern "C" int zelmor_other_library() { return 1; }
