#ifndef DEVICEAIM_H
#define DEVICEAIM_H

class AbstractQuiloDevice;
class SimulatedDevice;

// Points a device object at a simulated device the way discovery fills a
// new one: address, port and port text, MAC (in discovery's underscored
// spelling), device class (1 for a player, 5 for a keypad) and the announced
// name.
void aimDevice(AbstractQuiloDevice *pDevice, const SimulatedDevice *pSim);

#endif // DEVICEAIM_H
