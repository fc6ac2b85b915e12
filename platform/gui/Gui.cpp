// Win32 half of the class-library stand-in.
