/*
 * Keeps the one program-wide host pointer, null until set and never freed here.
 */
#include "ControlHost.h"

namespace {

IControlHost* gHost = nullptr;

}  // namespace

IControlHost* ControlHost() { return gHost; }
void SetControlHost(IControlHost* Host) { gHost = Host; }
