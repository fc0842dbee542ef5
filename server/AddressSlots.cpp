/*
 * Counts connections per address up to a cap, with every lookup going through counted() so that
 * both forms of an IPv4 address share one entry.
 */
#include "AddressSlots.h"

QHostAddress AddressSlots::counted(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

bool AddressSlots::take(const QHostAddress &address, qsizetype cap)
{
    const QHostAddress key = counted(address);
    if (m_held.value(key) >= cap)
        return false;
    ++m_held[key];
    return true;
}

void AddressSlots::give(const QHostAddress &address)
{
    const auto it = m_held.find(counted(address));
    if (it == m_held.end())
        return;
    // The entry goes with its last slot, so addresses() counts only current holders.
    if (--*it <= 0)
        m_held.erase(it);
}

qsizetype AddressSlots::held(const QHostAddress &address) const
{
    return m_held.value(counted(address));
}
