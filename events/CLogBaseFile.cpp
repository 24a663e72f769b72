// CLogBaseFile: the daily text logs.
#include "events/CLogBaseFile.h"

CLogBaseFile::~CLogBaseFile() = default;
