// The selector through which the engine obtains a check factory.
//
// CreateCheckFactory(checker kind, masks kind): masks kind 0 legacy, 1 joint
// URL masks; checker kind 0 ZEV, 1 DarEde. The masks kind is examined first;
// any other kind throws um::Error "Not implemented yet". The engine asks for
// (1, 0). Each call makes a new factory in its own shared ownership.
#ifndef RZK_URL_DATABASE_CREATE_CHECK_FACTORY_H_
#define RZK_URL_DATABASE_CREATE_CHECK_FACTORY_H_

#include <boost/shared_ptr.hpp>

#include "url_database/check_factory.h"

namespace anon {
namespace easy {

boost::shared_ptr<um::easy::CheckFactoryI> CreateCheckFactory(int checkerKind, int masksKind);

}  // namespace easy
}  // namespace anon

#endif  // RZK_URL_DATABASE_CREATE_CHECK_FACTORY_H_