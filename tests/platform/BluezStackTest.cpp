// The BlueZ layer: reading the object manager's answer (marshalled by libdbus from trees
// the tests describe, odd properties and foreign objects among them, and messages of
// other forms), and listing devices against a BlueZ peer on a private bus: the adapter
// chosen, the remembered devices and an inquiry that another program runs already.
#include "platform/BluezStack.h"

#include "support/BluezPeer.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Checks how D-Bus replies are parsed into adapters and devices, how device addresses are read,
// and how devices are listed through a live peer. The parser tests need no bus: object trees go
// through MarshalBluezTree, other messages through Marshal, and the parser gets the raw bytes.
// Device lists are turned by Summary into Listed rows, whose defaulted equality compares every
// field, so one EXPECT_EQ covers content, count and order. Only the last test needs a daemon, and
// it skips itself when the private bus has no address.
struct Listed {
    std::string path;
    std::string adapter;
    uint64_t address;
    std::string name;
    bool paired;
    bool heard;
    bool operator==(const Listed&) const = default;
};

// Keeps the order of the input, so a wrong order fails the comparison too. Names become UTF-8
// bytes, which lets the expected rows be plain narrow literals.
std::vector<Listed> Summary(const std::vector<platform::BluezDevice>& devices)
{
    std::vector<Listed> listed;
    for (const platform::BluezDevice& device : devices)
        listed.push_back({device.path, device.adapter, device.address, device.name.ToUtf8(), device.paired, device.heard});
    return listed;
}

// Takes over the caller's reference: the message is released here and must not be used afterwards.
// The serial may be any number but zero, which D-Bus forbids; with zero the bytes would be refused
// for that and not for the form under test. If marshalling fails, the result is empty.
std::vector<uint8_t> Marshal(DBusMessage* message)
{
    dbus_message_set_serial(message, 7);
    char* bytes = nullptr;
    int length = 0;
    std::vector<uint8_t> out;
    if (dbus_message_marshal(message, &bytes, &length)) {
        out.assign(bytes, bytes + length);
        dbus_free(bytes);
    }
    dbus_message_unref(message);
    return out;
}

TEST(BluezStackTest, TheObjectTreeGivesAdaptersAndDevicesAndPassesOverWhatItCannotUse)
{
    BluezObjectEntry oddTypes = BluezDeviceObject("/org/bluez/hci0", "00:80:37:00:00:02", "", false, false);
    // The values below have types that do not fit their properties. The device must still be
    // listed, with an empty name and both flags false, rather than dropped or failing the whole
    // answer.
    for (BluezProperty& property : oddTypes.interfaces[1].properties) {
        if (property.name == "Paired")
            property.value = {'s', "yes", 0};  // a text where a flag belongs
    }
    oddTypes.interfaces[1].properties.push_back({"Name", {'u', "", 12}});
    oddTypes.interfaces[1].properties.push_back({"RSSI", {'u', "", 60}});
    // Five pairs instead of six. An unusable address leaves out this one device, while its
    // neighbours stay in the result.
    BluezObjectEntry badAddress = BluezDeviceObject("/org/bluez/hci0", "00:80:37:00:00", "Short", true, true);
    BluezObjectEntry noAddress = BluezDeviceObject("/org/bluez/hci0", "00:80:37:00:00:03", "Nameless", true, true);
    noAddress.interfaces[1].properties.erase(noAddress.interfaces[1].properties.begin());
    const std::vector<uint8_t> answer = MarshalBluezTree({
        {"/", {}},
        {"/org/bluez", {{"org.bluez.AgentManager1", {}}, {"org.bluez.ProfileManager1", {}}}},
        BluezAdapterObject("/org/bluez/hci1", false),
        BluezDeviceObject("/org/bluez/hci1", "aa:bb:cc:dd:ee:ff", "Lower Case", true, false),
        BluezAdapterObject("/org/bluez/hci0", true),
        BluezDeviceObject("/org/bluez/hci0", "00:11:22:AA:BB:CC", "Scanner \xC3\xA9", true, true),
        oddTypes,
        badAddress,
        noAddress,
    });
    platform::BluezObjectTree tree;
    std::string reason;
    ASSERT_TRUE(platform::ParseBluezObjectTree(answer.data(), answer.size(), tree, reason)) << reason;
    ASSERT_EQ(tree.adapters.size(), 2u);
    EXPECT_EQ(tree.adapters[0].path, "/org/bluez/hci0");
    EXPECT_TRUE(tree.adapters[0].powered);
    EXPECT_EQ(tree.adapters[1].path, "/org/bluez/hci1");
    EXPECT_FALSE(tree.adapters[1].powered);
    // The hci1 objects go into the answer first but are expected last: adapters and devices come
    // out in path order. The address is read from the property, so lower-case digits give the same
    // kind of number as upper-case ones.
    EXPECT_EQ(Summary(tree.devices),
              (std::vector<Listed>{
                  {"/org/bluez/hci0/dev_00_11_22_AA_BB_CC", "/org/bluez/hci0", 0x001122AABBCCull, "Scanner \xC3\xA9", true, true},
                  {"/org/bluez/hci0/dev_00_80_37_00_00_02", "/org/bluez/hci0", 0x008037000002ull, "", false, false},
                  {"/org/bluez/hci1/dev_aa_bb_cc_dd_ee_ff", "/org/bluez/hci1", 0xAABBCCDDEEFFull, "Lower Case", true, false},
              }));
}

TEST(BluezStackTest, AnswersOfAnotherFormAreRefusedWithAReason)
{
    DBusMessage* strings = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    // Method returns and errors must carry a reply serial to be valid D-Bus messages. With it set,
    // this one is well formed and is refused only because its body is a string and not an object
    // tree.
    dbus_message_set_reply_serial(strings, 1);
    const char* text = "/org/bluez/hci0";
    dbus_message_append_args(strings, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    DBusMessage* error = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
    dbus_message_set_reply_serial(error, 1);
    dbus_message_set_error_name(error, "org.freedesktop.DBus.Error.AccessDenied");
    std::vector<uint8_t> whole = MarshalBluezTree({BluezAdapterObject("/org/bluez/hci0", true)});
    std::vector<uint8_t> truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    std::vector<uint8_t> corrupted = whole;
    // 0xFF never occurs in valid UTF-8, and a D-Bus boolean may only be 0 or 1, so the message's
    // length stays right while its content does not.
    corrupted[corrupted.size() - 20] = 0xFF;  // inside the last property's name or value
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a message", {'h', 'e', 'l', 'l', 'o'}},
        {"a list of texts", Marshal(strings)},
        {"an error", Marshal(error)},
        {"cut short", truncated},
        {"a corrupted value", corrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::BluezObjectTree tree;
        // The tree starts with an adapter in it, so the check below proves that a refusal empties
        // the output and does not merely leave it untouched.
        tree.adapters.push_back({"/left/over", true});
        std::string reason;
        EXPECT_FALSE(platform::ParseBluezObjectTree(c.bytes.data(), c.bytes.size(), tree, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(tree.adapters.empty() && tree.devices.empty());
    }
}

TEST(BluezStackTest, AddressesAreSixPairsJoinedByColons)
{
    // The first pair is the most significant byte: 00:11:22:33:44:55 gives 0x001122334455. Digits
    // of either case are accepted; other separators, a non-hex digit or a seventh pair are not.
    // The number is compared for valid texts only.
    const struct {
        const char* text;
        bool valid;
        uint64_t address;
    } cases[] = {
        {"00:11:22:33:44:55", true, 0x001122334455ull}, {"aA:bB:cC:dD:eE:fF", true, 0xAABBCCDDEEFFull},
        {"00-11-22-33-44-55", false, 0},                {"001122334455", false, 0},
        {"00:11:22:33:44:5G", false, 0},                {"00:11:22:33:44:55:66", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t address = 0;
        EXPECT_EQ(platform::ParseBluezAddress(c.text, address), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

TEST(BluezStackTest, TheFirstPoweredAdapterListsItsRememberedDevicesOrThoseThatAnswerAnInquiry)
{
    PrivateBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "dbus-daemon cannot be started";
    // hci0 comes first but is off, so hci1 has to be chosen and the device named "Off" must not
    // appear in either listing.
    BluezPeer peer(bus.Address(), {BluezAdapterObject("/org/bluez/hci0", false), BluezAdapterObject("/org/bluez/hci1", true),
                                   BluezDeviceObject("/org/bluez/hci0", "00:00:00:00:00:01", "Off", true, true),
                                   BluezDeviceObject("/org/bluez/hci1", "00:00:00:00:00:02", "Heard", false, true),
                                   BluezDeviceObject("/org/bluez/hci1", "00:00:00:00:00:03", "Remembered", true, false)});
    ASSERT_TRUE(peer.Serving());
    const SystemBusAddress system(bus.Address());
    std::vector<platform::BluezDevice> devices;
    std::string reason;
    ASSERT_EQ(platform::ListBluezDevices(false, 0, devices, reason), platform::BluezProblem::None) << reason;
    // Without an inquiry nobody shows a signal strength.
    EXPECT_EQ(Summary(devices),
              (std::vector<Listed>{{"/org/bluez/hci1/dev_00_00_00_00_00_02", "/org/bluez/hci1", 2, "Heard", false, false},
                                   {"/org/bluez/hci1/dev_00_00_00_00_00_03", "/org/bluez/hci1", 3, "Remembered", true, false}}));
    // A plain listing must not touch the radio: no discovery call may have reached the peer.
    EXPECT_TRUE(peer.Calls().empty());

    // An inquiry that another program runs serves this one too.
    peer.RefuseDiscovery("org.bluez.Error.InProgress");
    ASSERT_EQ(platform::ListBluezDevices(true, 0, devices, reason), platform::BluezProblem::None) << reason;
    // The same vector is passed again, so the single row also shows that old contents are
    // replaced. "Remembered" drops out because it has no signal strength, although it is paired.
    EXPECT_EQ(Summary(devices),
              (std::vector<Listed>{{"/org/bluez/hci1/dev_00_00_00_00_00_02", "/org/bluez/hci1", 2, "Heard", false, true}}));
    // StopDiscovery is expected even though StartDiscovery was refused with InProgress.
    EXPECT_EQ(peer.Calls(), (std::vector<std::string>{"SetDiscoveryFilter /org/bluez/hci1", "StartDiscovery /org/bluez/hci1",
                                                      "StopDiscovery /org/bluez/hci1"}));
}

}  // namespace
