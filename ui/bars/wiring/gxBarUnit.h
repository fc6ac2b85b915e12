#pragma once
// The bars unit's start-up and shut-down: the one place that knows every
// room, so it installs the services, fills the item registry and starts the
// rooms' shared objects.

// Nested; the outermost pair acts. Start-up starts the toolkit and the
// texts, fills the registry and chains the sound priming into
// Application.Initialize (unless the module is a library).
void InitializeBarUnit();
void FinalizeBarUnit();
