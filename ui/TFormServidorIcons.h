#pragma once

#include <QIcon>

// The images of the main form, drawn in code for this program.
namespace TFormServidorIcons
{
QIcon BotaoIniciar(); // 32x32 green round button with a dark grey play triangle
QIcon BotaoParar(); // 32x32 red no-entry sign
QIcon Programa(); // 16x16 program icon: a scale with a green weight display
QIcon ProgramaCinza(); // the program icon greyed
QIcon ProgramaAviso(); // the program icon with an amber warning triangle at its lower right
QIcon Vassoura(); // broom of the "Limpiar" menu item
QIcon Desligar(); // red power button of the "Parar" menu item
QIcon Play(); // orange play triangle of the "Inicializar" menu item
} // namespace TFormServidorIcons
