// Placeholder: filled in by its topic's work.
