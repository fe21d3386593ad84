// Base of every class bound to an environment.
#pragma once

namespace ruvel {

class Environment;

class EnvObject {
public:
    explicit EnvObject(Environment& env) : env_(env) {}
    virtual ~EnvObject() = default;

    Environment& env() const { return env_; }

protected:
    Environment& env_;
};

}  // namespace ruvel
