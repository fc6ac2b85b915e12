// Shared, system-independent parts of the operating-system layer.
