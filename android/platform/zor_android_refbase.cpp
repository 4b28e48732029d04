/*
 * Counts strong references atomically: the step from 0 to 1 runs onFirstRef, the step from 1 to 0
 * runs onLastStrongRef and then deletes the object.
 */
#include "zor_android_refbase.h"

namespace android {

void RefBase::incStrong(const void * /*id*/) const {
  if (strong_.fetch_add(1) == 0) const_cast<RefBase *>(this)->onFirstRef();
}

void RefBase::decStrong(const void *id) const {
  if (strong_.fetch_sub(1) == 1) {
    RefBase *self = const_cast<RefBase *>(this);
    self->onLastStrongRef(id);
    delete self;
  }
}

}  // namespace android
