#pragma once
#include "platform/geocoder/placemark.h"

#include <QList>
#include <QString>

// The one-line address of a placemark: district, house number, street, city,
// state and postal code, in that order, each present piece with its separator;
// a postal code of three characters or fewer is left out, and one trailing
// ", " is cut. May be empty.
QString ComposePlacemarkAddress(const tavelin::Placemark &placemark);
