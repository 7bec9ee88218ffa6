#pragma once

// A pick-list prompt that records each question and answers from a queue.
#include "util/PickList.h"

#include <QList>
#include <deque>

namespace testing_support {

class RecordingPickList final : public util::PickList
{
public:
    struct Question
    {
        QString question;
        QStringList options;
    };
    // Answers in turn; 0 (cancel) once the queue is empty.
    int choose(const QString &question, const QStringList &options, int) override
    {
        questions.append({question, options});
        if (answers.empty())
            return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

    QList<Question> questions;
    std::deque<int> answers;
};

} // namespace testing_support
