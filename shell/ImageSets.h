// ImageSets: the pictures of the explorer, the shortcut bars and the display
// views. The item pictures and states are the picture table's
// (platform/ui/Pictures.h); the other sets are drawn at run time.
#pragma once

#include <vector>

#include <QPixmap>

// Appends image set `set` at `size` to `list`: set 1, the item pictures (21
// small at size 1, 20 large at size 2; the index is the item's image
// number), set 2 the 16 protocol-tree pictures, set 3 the strip of item
// states (none, then states 1 to 4), set 4 the two icons. Sets 2 to 4 have
// one size, whatever is asked. False for an unknown set or, in set 1, an
// unknown size; nothing is appended then.
bool FillImageList(std::vector<QPixmap>& list, int set, int size);

// The number of pictures FillImageList appends (0 when it refuses).
int ImageSetCount(int set, int size);
