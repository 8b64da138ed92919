"""The end-to-end cases, one module per area; each case is registered with @case."""
