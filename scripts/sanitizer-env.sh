# The sanitizers' settings for running the test build, sourced by scripts/test and
# scripts/test-under-load.
# The transfer library and its TLS stack are opened at run time (dlopen), so their thread
# locals are dynamic TLS blocks; the leak checker's tracking of those blocks misjudges their
# ranges on this glibc and can crash its tracer at exit after every test passed. Dynamic TLS
# is left unscanned (static TLS, stacks and globals still are).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
