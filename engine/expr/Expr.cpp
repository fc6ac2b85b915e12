// Expression engine library.
