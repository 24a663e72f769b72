/*
 * Defines the one g_RunFlags object that the header declares.
 */
#include "foundation/RunFlags.h"

constinit RunFlags g_RunFlags;
