#pragma once

#include "support/codedraws.h"
#include "support/fakescreen.h"

#include "game/game.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

// One game in a temporary folder, on the recording screen, with a chosen hidden code.
struct GameFixture
{
    QTemporaryDir dir;
    FakeScreen screen;
    QString code = QStringLiteral("0123456780");
    QMap<QString, QString> environment;
    values::Locale locale = values::Locale::period();
    std::unique_ptr<game::Game> game;
    int seeds = 0;

    QString folder() const { return dir.path(); }
    QString scoreFile() const { return dir.filePath(QStringLiteral("score.dat")); }
    QString ravaFile() const { return dir.filePath(QStringLiteral("rava.exe")); }

    game::Surroundings surroundings()
    {
        game::Surroundings s;
        s.seed = [this] { ++seeds; };
        // Draws that floor(r * 9) maps onto the chosen code's digits.
        s.draw = [this, next = 0]() mutable {
            return drawFor(code.at(next++ % code.size()).digitValue());
        };
        s.environment = [this](const QString &name) {
            QStringList entries;
            for (auto it = environment.cbegin(); it != environment.cend(); ++it)
                entries << it.key() + u'=' + it.value();
            return game::lookUpIgnoringCase(entries, name);
        };
        return s;
    }

    void create()
    {
        game = std::make_unique<game::Game>(screen, surroundings(), folder(), locale);
        // The claim thread is done before a test changes the folder, however late it runs.
        game->folder();
        screen.game = game.get();
    }

    // Starts a game answering the prompts with the given texts.
    void start(const QString &name = QStringLiteral("Ali"),
               const QString &limit = QStringLiteral("60"))
    {
        create();
        screen.answers = {name, limit};
        game->load();
        screen.log.clear();
    }

    QByteArray scoreBytes() const
    {
        QFile f(scoreFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};
