/* A stand-in for a card-reader maker's CT-API driver: a library with the build's version record
   and nothing else. */
int diagkit_test_driver_present(void) { return 1; }
