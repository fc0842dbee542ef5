#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// A small window of its own, with no owner. The program reads none of its controls.
class OptionsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsWindow(QWidget *parent = nullptr);

public slots:
    void Command1_Click();

private:
    QCheckBox *Idle;
    QPlainTextEdit *idlet;
    QPushButton *Command1;
};
