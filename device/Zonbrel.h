/* Zonbrel.h: the two functions of Velmont's Zonbrel device library that Tarvik uses. */
#ifndef ZONBREL_H_
#define ZONBREL_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(ZONBREL_BUILDING_LIBRARY)
#define ZONBREL_API __declspec(dllexport)
#elif defined(_WIN32)
#define ZONBREL_API __declspec(dllimport)
#elif defined(ZONBREL_BUILDING_LIBRARY)
#define ZONBREL_API __attribute__((visibility("default")))
#else
#define ZONBREL_API
#endif

/* Every function returns a 32-bit status: 0 on success, one of these codes otherwise.
   The numbers are the familiar Windows system error codes where one fits; the one code
   of the library's own has bit 29 set, the bit Windows leaves to applications. */
enum {
    ZONBREL_SUCCESS = 0,
    ZONBREL_NO_DEVICE = 2,          /* no board is attached */
    ZONBREL_ACCESS_DENIED = 5,      /* the boards' storage cannot be locked or written */
    ZONBREL_WRITE_FAULT = 29,       /* the new bytes did not reach the board, which keeps its old */
    ZONBREL_READ_FAULT = 30,        /* the boards or a board's contents cannot be read whole */
    ZONBREL_INVALID_PARAMETER = 87, /* bad device index, address range or data pointer */
    ZONBREL_BUSY = 170,             /* another user of the boards held them for too long */
    ZONBREL_INTERNAL_ERROR = 1359,  /* anything unexpected inside the library */
    ZONBREL_MORE_THAN_ONE_DEVICE = 0x20000001 /* the only-device index, with several attached */
};

/* Device index for "the only device attached": calls fail when there are none or several. */
static const uint32_t OnlyDeviceIndex = 0xFFFFFFFDu;

/* The user-writable EEPROM area spans addresses 0 to 1FF. */
#define ZONBREL_CUSTOM_EEPROM_SIZE 0x200u

/* Size of the name buffer of QueryDeviceInfo: up to 64 characters and the terminating NUL. */
#define ZONBREL_NAME_SIZE 65u

/* Asks for the device at deviceIndex. Returns ZONBREL_SUCCESS when it exists, which for
   OnlyDeviceIndex means exactly one device is attached; ZONBREL_NO_DEVICE or
   ZONBREL_MORE_THAN_ONE_DEVICE otherwise, and ZONBREL_READ_FAULT when the devices cannot be
   counted. Each further argument may be null; those that are not are filled in on success:
   the USB vendor and product ids, the EEPROM size in bytes, the device's name
   (ZONBREL_NAME_SIZE chars, NUL-terminated) and the number of devices attached.
   deviceCount is filled in on failure too, whenever the devices could be counted. */
ZONBREL_API uint32_t QueryDeviceInfo(uint32_t deviceIndex, uint16_t* vendorId, uint16_t* productId,
                                     uint32_t* eepromSize, char* name, uint32_t* deviceCount);

/* Writes size bytes from data into the custom EEPROM of the device at deviceIndex, from
   address on. Returns ZONBREL_SUCCESS once the bytes stand in the device. Fails with
   ZONBREL_INVALID_PARAMETER, changing nothing, when address + size runs past 200h or data is
   null with a non-zero size, or address is above 1FF. Size 0 needs the device as any write
   does, and then changes nothing and succeeds. Any other non-zero result is a failure that
   the device itself reported, and the device then still holds its old bytes. */
ZONBREL_API uint32_t CustomEEPROMWrite(uint32_t deviceIndex, uint32_t address, uint32_t size,
                                       const uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif /* ZONBREL_H_ */
