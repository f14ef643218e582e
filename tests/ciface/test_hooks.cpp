// Placeholder for the hook tests.
