#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSYS_ROBaseChannel;
}

// The middle-tier channel settings: where the application server is (host and port) and as
// which organisation the workstation signs on to it (organisation and pass). Opens with the
// stored channel string; OK stores the edited one, reconnects the data-access layer with it and
// closes with 1, whether or not the server could be reached (the caller asks the layer); cancel,
// Escape and the close box close with 2 and store nothing.
//
// The four properties, named after the keys of the channel string, are views of the controls.
class TfrmSYS_ROBaseChannel : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE setHost)
    Q_PROPERTY(int Port READ Port WRITE setPort)
    Q_PROPERTY(QString Organ READ Organ WRITE setOrgan)
    Q_PROPERTY(QString OrganPass READ OrganPass WRITE setOrganPass)

public:
    static constexpr int DefaultPort = 8095;

    explicit TfrmSYS_ROBaseChannel(QWidget *owner = nullptr);
    ~TfrmSYS_ROBaseChannel() override;

    QString Host() const;
    void setHost(const QString &host);
    // The port edit's text as a decimal number; DefaultPort when it holds none.
    int Port() const;
    void setPort(int port);
    QString Organ() const;
    void setOrgan(const QString &organ);
    QString OrganPass() const;
    void setOrganPass(const QString &pass);

    // The channel string of the texts as they stand: "Host=…;Port=…;Organ=…;OrganPass=…",
    // the port as typed (an empty edit gives "Port=").
    QString channelString() const;

    void reject() override;

private slots:
    void FormCreate();
    void btnLoginClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmSYS_ROBaseChannel> ui;
    bool m_centred = false;
};
