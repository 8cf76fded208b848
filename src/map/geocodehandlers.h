#pragma once
#include "platform/geocoder/geocoder.h"

#include <QObject>
#include <functional>

class Window1;

// The callback that hands an answer to a handler object, while that object
// lives. A request cancelled because its geocoder is going away (the window
// is being destroyed) reaches nobody. With a window, an answer that arrives
// after another photo was shown (its geocodingturn moved on) is dropped and
// only `dropped` runs.
tavelin::GeocodeCallback answerTo(QObject *handlerObject, tavelin::GeocodeCompletionHandler *handler,
                                  Window1 *window = nullptr, std::function<void()> dropped = {});

// Completion of an address search: moves both maps to the first place found
// and asks for its place, address and country; a failure shows
// "Error : Cannot Find Location".
class clgeocodercomplete : public QObject, public tavelin::GeocodeCompletionHandler {
    Q_OBJECT
public:
    explicit clgeocodercomplete(Window1 *window);
    void Event_Completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                         const std::optional<tavelin::GeocodeError> &error);
    void completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                   const std::optional<tavelin::GeocodeError> &error) override
    {
        Event_Completed(geocoder, placemarks, error);
    }

private:
    Window1 *m_window;
};

// Completion of the main window's reverse geocoding: country, place and the
// composed address (behind the search text when the position came from a
// search) into the detail fields and the caches; a failure empties them.
class clreversegeocodercomplete : public QObject, public tavelin::GeocodeCompletionHandler {
    Q_OBJECT
public:
    explicit clreversegeocodercomplete(Window1 *window);
    void Event_Completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                         const std::optional<tavelin::GeocodeError> &error);
    void completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                   const std::optional<tavelin::GeocodeError> &error) override
    {
        Event_Completed(geocoder, placemarks, error);
    }

private:
    Window1 *m_window;
};
