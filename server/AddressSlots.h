#pragma once

#include <QHash>
#include <QHostAddress>

// How many connections each peer address holds, for the cap on connections from one address.
// An IPv4 address inside IPv6 (::ffff:a.b.c.d, as a socket that takes both shows an IPv4 peer)
// is that IPv4 address: one host, one count.
class AddressSlots
{
public:
    // Takes a slot for the address unless it already holds `cap`.
    bool take(const QHostAddress &address, qsizetype cap);
    // Gives back a slot that take() gave; an address that holds none is forgotten.
    void give(const QHostAddress &address);
    qsizetype held(const QHostAddress &address) const;
    // How many addresses hold a slot.
    qsizetype addresses() const { return m_held.size(); }

    static QHostAddress counted(const QHostAddress &address);

private:
    QHash<QHostAddress, qsizetype> m_held;
};
