// Checks that the tabs of a display window show the given pictures, in order.
#pragma once

#include <QTabWidget>

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Pictures.h"

inline void ExpectTabPictures(const QTabWidget* tabs, const std::vector<ui::Picture>& pictures)
{
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(tabs->count()), pictures.size());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tabIcon(i).cacheKey(), ui::PictureIcon(pictures[static_cast<std::size_t>(i)]).cacheKey())
            << "tab " << i << " (" << tabs->tabText(i).toStdString() << ")";
}
