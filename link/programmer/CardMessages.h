#pragma once
// What the card operations have to say to the operator, as a sink the window side fills: the link
// holds the texts, the window decides how they are shown (modal boxes with an OK button, a question
// with two buttons, the standard error display).

#include <QString>

#include <exception>
#include <functional>

namespace talvern::link {

struct CardMessages {
    // A message with one OK button; returns when the operator has read it.
    std::function<void(const QString& text, const QString& title)> show;
    // A question with the two buttons' captions; true for yes, and false when closed without an answer.
    std::function<bool(const QString& text, const QString& title, const QString& yes, const QString& no)> ask;
    // An error that ended a handler or a step of a card write.
    std::function<void(const std::exception& error)> showError;
};

} // namespace talvern::link
