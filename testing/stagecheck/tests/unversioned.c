/* Test fixture: a shared library built without a version record. */
int unversioned_value(void) { return 1; }
