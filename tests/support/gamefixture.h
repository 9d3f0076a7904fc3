#pragma once

#include "support/codedraws.h"
#include "support/fakescreen.h"
#include "support/scratchfiles.h"

#include "game/game.h"

#include <QMap>

#include <memory>

// One game in a temporary folder, on the recording screen, with a chosen hidden code.
struct GameFixture : ScratchFiles
{
    FakeScreen screen;
    QString code = QStringLiteral("0123456780");
    QMap<QString, QString> environment;
    values::Locale locale = values::Locale::period();
    std::unique_ptr<game::Game> game;
    int seeds = 0;

    QString folder() const { return dir.path(); }

    game::Surroundings surroundings()
    {
        game::Surroundings s = drawing(code);
        s.seed = [this] { ++seeds; };
        s.environment = [this](const QString &name) {
            QStringList entries;
            for (auto it = environment.cbegin(); it != environment.cend(); ++it)
                entries << it.key() + u'=' + it.value();
            return game::lookUpIgnoringCase(entries, name);
        };
        return s;
    }

    void create() { createIn(folder()); }
    // The game keeps its scratch files in `scratch` instead; empty: it has no home for them.
    void createIn(const QString &scratch)
    {
        game = std::make_unique<game::Game>(screen, surroundings(), scratch, locale);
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
};
