// Keeps the test-double library non-empty while it has no other source.
