/*
 * Turns the placement tables into pixel geometry and accessibility text, finding each control by
 * its object name below the container.
 */
#include "DesignLayout.h"

#include <QFont>
#include <QWidget>

namespace DesignLayout {

void useDesignFont(QWidget *window)
{
    QFont font = window->font();
    font.setPixelSize(FontPixelSize);
    window->setFont(font);
}

void place(QWidget *container, std::span<const Placement> placements)
{
    for (const Placement &p : placements) {
        auto *child = container->findChild<QWidget *>(p.name.toString());
        Q_ASSERT_X(child, "DesignLayout::place", "a placed control is missing");
        // In a release build the assertion is compiled out, so a missing control is skipped and
        // the others are still placed.
        if (!child)
            continue;
        child->setGeometry(toPixels(p));
        if (!p.accessibleName.isEmpty())
            child->setAccessibleName(p.accessibleName.toString());
        if (!p.accessibleDescription.isEmpty())
            child->setAccessibleDescription(p.accessibleDescription.toString());
    }
}

} // namespace DesignLayout
