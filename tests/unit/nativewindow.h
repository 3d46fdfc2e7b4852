// A stand-in for an edition's window handle, so that the portable view code is tested alone.
#pragma once

using NativeWindow = void*;
