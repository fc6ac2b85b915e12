/*
 * Ends the current operation by throwing an EAbort with a fixed message.
 */
#include "Exceptions.h"

void Abort() { throw EAbort("Operation aborted"); }
