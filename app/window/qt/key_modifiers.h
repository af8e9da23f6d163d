#pragma once

#include "app/window/keyboard_table.h"

#include <QKeyEvent>

namespace quellary {

// The modifiers held with key, as the keyboard table reads them (the keypad flag is none).
inline KeyModifiers keyModifiersOf(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers held = key.modifiers();
    return {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
            held.testFlag(Qt::AltModifier), held.testFlag(Qt::MetaModifier)};
}

} // namespace quellary
