// Empty: the targets built from it exist to precompile the common headers of the libraries
// and of the test executables.
