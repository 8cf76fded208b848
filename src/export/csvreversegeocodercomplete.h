#pragma once
#include "export/core/csvexport.h"
#include "platform/geocoder/geocoder.h"

#include <QObject>

// The completion of the export's reverse geocoding: turns one answer of the
// export's geocoder into the first placemark's name, composed address and
// country, and hands it to the row that waits for exactly this request (the
// tag). The export then writes the main window's place fields and caches.
class csvreversegeocodercomplete : public QObject {
    Q_OBJECT
public:
    explicit csvreversegeocodercomplete(QObject *parent = nullptr);

    // An answer with an error, or without any placemark, is an error.
    static tavelin::CsvGeocodeAnswer answerFrom(const QList<tavelin::Placemark> &placemarks,
                                                const std::optional<tavelin::GeocodeError> &error);

    void Event_Completed(tavelin::Geocoder *geocoder, const QList<tavelin::Placemark> &placemarks,
                         const std::optional<tavelin::GeocodeError> &error, const tavelin::CsvGeocodeReply &tag);

    // Sends one request through the geocoder with this handler; the reply
    // is called exactly once, on the main thread.
    void request(tavelin::Geocoder *geocoder, double latitude, double longitude, tavelin::CsvGeocodeReply reply);
};
