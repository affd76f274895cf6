// Empty: this executable exists to precompile the test executables' common headers.
