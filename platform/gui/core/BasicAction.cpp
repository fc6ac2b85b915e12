/*
 * Fires an action's handlers and reports whether one was assigned.
 */
#include "BasicAction.h"

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}
