/* Zonbrel.h: the two functions of Velmont's Zonbrel device library that Tarvik uses.
   Our own declaration of them, named "device/Zonbrel.h" as every header of ours is: the
   maker's library is bound by its file (Zonbrel.dll, libZonbrel.so), never by a header. */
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

/* Device index for "the only device attached": calls fail when there are none or several. */
static const uint32_t OnlyDeviceIndex = 0xFFFFFFFDu;

/* Each function returns a 32-bit status: 0 for success, anything else for a failure, whose
   value is the library's own. */

/* Asks for the device at deviceIndex. For OnlyDeviceIndex, 0 means exactly one device is
   attached. The further arguments ask for the device's details (USB vendor and product ids,
   EEPROM size, name, number of devices attached); each may be null, which asks for nothing. */
ZONBREL_API uint32_t QueryDeviceInfo(uint32_t deviceIndex, uint16_t* vendorId, uint16_t* productId,
                                     uint32_t* eepromSize, char* name, uint32_t* deviceCount);

/* Writes size bytes from data into the custom EEPROM (addresses 0 to 1FF) of the device at
   deviceIndex, from address on; data may be null when size is 0. 0 means the bytes now stand
   in the device. */
ZONBREL_API uint32_t CustomEEPROMWrite(uint32_t deviceIndex, uint32_t address, uint32_t size,
                                       const uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif /* ZONBREL_H_ */
